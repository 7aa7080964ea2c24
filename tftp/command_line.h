// The command line: "/sbin/tftp", "-s", server, remote file, local path and
// then either a priority (fetchd) or a requester id and two texts (linkd).
#pragma once

namespace tftp {

struct CommandLine {
    enum class Form {
        transfer,        // "-s" and a server were given
        unknown_option,  // the first argument is another option: exit 9, no message
        no_server,       // the first argument is no option at all: usage, exit 9
    };
    Form form = Form::no_server;
    const char *server = nullptr;
    const char *srcFile = nullptr;  // null when missing
    const char *dstFile = nullptr;  // null when missing
    // fetchd's form: the argument after the local path, a nice increment.
    bool hasPriority = false;
    int priority = 0;
    // linkd's form (three or more arguments after the local path): the first
    // of them is the requester the result is sent to; never a priority.
    long requester = 0;
};

// Reads argv; argc is at least 3 (shorter command lines get the usage).
CommandLine parse_command_line(int argc, char **argv);

}  // namespace tftp
