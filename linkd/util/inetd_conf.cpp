// inetd.conf: one keyword per line, applied in the order of the file.
#include "linkd/util/inetd_conf.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>

#include "lib4619/common/text.h"

namespace {

// Turns the lines of the configuration file into one process-wide set of values, and writes the
// starting text of the TOS file. readInetdConf takes one line at a time and has it split into the
// shared vector inetdConfFields, from which inetdConfKeyword updates values. Callers see the
// result through the pointer that inetdConfValues returns. Vector and values are plain globals
// without a lock, so two readings must not overlap.
constexpr const char *kInetdConf = "/etc/inetd/inetd.conf";

InetdConfValues values;

bool is(const char *field, const char *word) {
    return strcmp(field, word) == 0;
}

// An inetd service line names the server program in its sixth field.
void take_server(const char *path, int *enabled, char (&server)[256]) {
    *enabled = 1;
    l4619::copy_field(server, sizeof server, path, sizeof server);
}

}  // namespace

extern "C" {

char *inetdConfFields[CONFIG_FIELD_VECTOR];

const InetdConfValues *inetdConfValues(void) {
    return &values;
}

int inetdConfKeyword(int count) {
    char **f = inetdConfFields;
    // With no fields, f[0] does not belong to this line and must not be compared.
    if (count < 1) return count;
    if (is(f[0], "ssh")) {
        // The path is f[5], so a line of five fields is passed over and earlier values stay.
        if (count < 6) return count;
        take_server(f[5], &values.sshEnabled, values.sshServer);
        syslog(LOG_INFO, "ssh service found \n");
    } else if (is(f[0], "telnet")) {
        if (count < 6) return count;
        take_server(f[5], &values.telnetEnabled, values.telnetServer);
        syslog(LOG_INFO, "telnet service found \n");
    } else if (is(f[0], "dhcp")) {
        if (count < 2 || !is(f[1], "nowait")) return count;
        values.dhcpNowait = 1;
        syslog(LOG_INFO, "DHCP nowait flag set \n");
    } else if (is(f[0], "phone-mac")) {
        if (count < 2) return count;
        l4619::copy_field(values.phoneMac, sizeof values.phoneMac, f[1], sizeof values.phoneMac);
        syslog(LOG_INFO, "Phone Macaddress=%s\n", values.phoneMac);
    } else if (is(f[0], "vqn")) {
        if (count < 2 || !is(f[1], "disable")) return count;
        values.vqnDisable = 1;
        syslog(LOG_DEBUG, "VQN disable flag is set \n");
    }
    return count;
}

int readInetdConf(void) {
    int fd = open(kInetdConf, O_RDONLY);
    if (fd < 0) {
        syslog(LOG_DEBUG, "%s does not exist \n", kInetdConf);
        return 0;
    }
    // Each line is applied before the next one refills the vector; of two complete ssh lines the
    // later path stays.
    while (char *line = readConfigLine(fd))
        inetdConfKeyword(tokenizeLine(inetdConfFields, line, CONFIG_FIELD_VECTOR));
    close(fd);
    return 0;
}

int initTosFile(int fd) {
    static const char kInitial[] = "tos 0\n";
    syslog(LOG_DEBUG, "init TOS \n");
    // sizeof counts the NUL too: 7 - 1 = 6 bytes are written, and a shorter write is logged as a
    // failure.
    if (write(fd, kInitial, sizeof kInitial - 1) != static_cast<ssize_t>(sizeof kInitial - 1))
        syslog(LOG_WARNING, "initTosFile(): write failed : %m \n");
    return 0;
}

}  // extern "C"
