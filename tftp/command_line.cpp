/*
 * Sorts the arguments by the first one: only a "-s" form goes on to read the paths and what
 * follows them. No text is copied, so the result points into argv.
 */
#include "tftp/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tftp {

namespace {

// linkd passes the requester id and two texts after the local path.
constexpr int kRequesterForm = 3;

long requester_id(const char *text) {
    errno = 0;
    char *end = nullptr;
    long id = strtol(text, &end, 10);
    // 0 stands for no requester, so text without digits or out of range sends no response; "12x"
    // still gives 12.
    if (errno != 0 || end == text) return 0;
    return id;
}

}  // namespace

CommandLine parse_command_line(int argc, char **argv) {
    CommandLine cl;
    const char *first = argv[1];
    int next;
    if (strcmp(first, "-s") == 0) {
        cl.server = argv[2];
        next = 3;
    } else if (strncmp(first, "-s", 2) == 0) {
        cl.server = first + 2;
        next = 2;
    } else {
        cl.form =
            first[0] == '-' ? CommandLine::Form::unknown_option : CommandLine::Form::no_server;
        return cl;
    }
    cl.form = CommandLine::Form::transfer;
    if (next < argc) cl.srcFile = argv[next];
    if (next + 1 < argc) cl.dstFile = argv[next + 1];
    // Negative when a path is missing. For "tftp -s host a b 5", argc is 6 and next is 3, so after
    // is 1 and 5 becomes the priority.
    int after = argc - (next + 2);
    if (after >= kRequesterForm) {
        cl.requester = requester_id(argv[next + 2]);
    } else if (after >= 1) {
        cl.hasPriority = true;
        cl.priority = atoi(argv[next + 2]);
    }
    return cl;
}

}  // namespace tftp
