// The known-answer test vector file. The text is split line by line: a
// malformed or empty line is skipped alone and never takes the next line
// with it.
#include "lib4619/fips/fips_test_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lib4619/common/unique_fd.h"

extern "C" {
// One record per process and no lock, so parses must not overlap. Every field is null until the
// first parse.
FipsTestData fipsTestData;
}

namespace {

constexpr char kReader[] = "readFIPSTestFile";

struct TagField {
    const char *tag;
    char *FipsTestData::*field;  // nullptr: recognised, value not kept
};

// KEY, SEED and XKey share one field, so the last of them in the text wins. EXPECTEDRESULT is
// listed only to keep it from being logged as an invalid tag.
constexpr TagField kTags[] = {
    {"LIBRARY", &FipsTestData::library},
    {"TEST", &FipsTestData::test},
    {"TEST-TYPE", &FipsTestData::testType},
    {"KEY1", &FipsTestData::key1},
    {"KEY2", &FipsTestData::key2},
    {"KEY3", &FipsTestData::key3},
    {"KEY", &FipsTestData::key},
    {"IV", &FipsTestData::iv},
    {"SEED", &FipsTestData::key},
    {"PLAINTEXT", &FipsTestData::plaintext},
    {"CIPHERTEXT", &FipsTestData::ciphertext},
    {"MSG", &FipsTestData::message},
    {"MESSAGE", &FipsTestData::message},
    {"XKey", &FipsTestData::key},
    {"XSeed", &FipsTestData::xseed},
    {"EXPECTEDRESULT", nullptr},
};

const TagField *tag_of(const char *tag) {
    // The whole tag is compared, so KEY cannot match KEY1 and the table's order is free. Spaces
    // are not trimmed: "KEY =" finds nothing.
    for (const TagField &t : kTags)
        if (strcasecmp(tag, t.tag) == 0) return &t;
    return nullptr;
}

bool is_blank(const char *line) {
    // A lone carriage return is what an empty CRLF line leaves once its line feed is cut.
    return line[0] == '\0' || strcmp(line, "\r") == 0;
}

// One line, NUL-terminated in place: TAG=value, the value cut at its end.
void parse_line(char *line) {
    if (is_blank(line)) return;
    char *value = strchr(line, '=');
    // Only the first "=" splits: "MSG=a=b" gives the tag MSG and the value "a=b". An empty value
    // is kept as an empty string, not null.
    if (value) *value++ = '\0';
    const TagField *t = tag_of(line);
    if (!t) {
        syslog(LOG_ERR, "Invalid input tag (%s)\n", line);
        return;
    }
    // A known tag without "=" has no value: nothing to keep.
    if (!t->field || !value) return;
    fipsTestData.*(t->field) = value;
    size_t length = strlen(value);
    if (length > 0) stripInput(value, static_cast<int>(length));
}

}  // namespace

extern "C" {

void stripInput(char *value, int length) noexcept {
    if (!value || length < 1) return;
    char &last = value[length - 1];
    if (last == '\r' || last == '\t' || last == '\n') last = '\0';
}

int parseFIPSTestFile(char *text) noexcept {
    // Cleared before the null check, so no field still points into an earlier text that its owner
    // may have freed.
    fipsTestData = FipsTestData{};
    if (!text) return 0;
    char *line = text;
    while (*line != '\0') {
        char *end = strchr(line, '\n');
        // Worked out before parse_line, which puts a NUL at the "=": for a last line "IV=00",
        // strlen would then give 2 instead of 5, and "00" would be parsed as a line.
        char *next = end ? end + 1 : line + strlen(line);
        if (end) *end = '\0';
        parse_line(line);
        line = next;
    }
    return 0;
}

int readFIPSTestFile(const char *path, char **text) noexcept {
    if (text) *text = nullptr;
    if (!path || !text) return -1;
    struct stat st {};
    if (stat(path, &st) != 0) {
        syslog(LOG_ERR, "%s: File (%s) Stat Error!\n", kReader, path);
        return -1;
    }
    // The count must fit the result.
    size_t size = static_cast<size_t>(st.st_size);
    // The extra zeroed byte terminates the text even when fewer bytes arrive than stat reported.
    char *buffer = st.st_size < INT_MAX ? static_cast<char *>(calloc(size + 1, 1)) : nullptr;
    if (!buffer) {
        syslog(LOG_ERR, "%s: File (%s) Calloc Error!\n", kReader, path);
        return -1;
    }
    l4619::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) {
        syslog(LOG_ERR, "%s: File (%s) Open Error!\n", kReader, path);
        free(buffer);
        return -1;
    }
    size_t got = 0;
    // A read may return less than asked, so it is repeated until the size from stat is reached;
    // bytes added to the file since then are left out.
    while (got < size) {
        ssize_t n = read(fd.get(), buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // An empty file also ends here, as the loop never runs.
    if (got == 0) {
        syslog(LOG_ERR, "%s: File (%s) Read Error!\n", kReader, path);
        free(buffer);
        return -1;
    }
    *text = buffer;
    return static_cast<int>(got);
}

}  // extern "C"
