// INETD_CMD_TOS_SET: the TOS value in "/etc/inetd/tos.conf".
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib4619/common/unique_fd.h"
#include "linkd/inetd_handlers.h"
#include "linkd/util/to_text.h"

namespace linkd {

namespace {

constexpr const char *kTosConf = "/etc/inetd/tos.conf";

bool write_all(int fd, const char *text, size_t len) {
    while (len > 0) {
        ssize_t n = write(fd, text, len);
        if (n < 0) return false;
        text += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

void inetdSetTos(const ReceivedCmd &cmd) {
    const int32_t value = cmd.msg.payload.value;
    syslog(LOG_INFO, "set TOS - %d \n", static_cast<int>(value));
    struct stat st;
    {
        l4619::UniqueFd existing(open(kTosConf, O_RDWR | O_CLOEXEC));
        if (!existing) {
            syslog(LOG_DEBUG, "set tos - %s does not exist \n", kTosConf);
            return;
        }
        if (fstat(existing.get(), &st) != 0) st.st_mode = 0664;
    }

    // "tos " and the value read as unsigned 32 bits, whatever the width of
    // long: the same text on the handset and on a host.
    char text[4 + 33] = "tos ";
    char *end = ulongToText(static_cast<uint32_t>(value), text + 4, 10);
    size_t len = static_cast<size_t>(end - text);

    // Written whole to a new file that then takes the old one's place: a cut
    // write can never leave a mix of the old and the new value.
    char temp[] = "/etc/inetd/.tos.conf.XXXXXX";
    l4619::UniqueFd fd(mkostemp(temp, O_CLOEXEC));
    if (!fd) {
        syslog(LOG_WARNING, "set tos write : %m \n");
        return;
    }
    fchmod(fd.get(), st.st_mode & 07777);
    bool ok = write_all(fd.get(), text, len);
    if (!ok) syslog(LOG_WARNING, "set tos write : %m \n");
    fsync(fd.get());
    fd.reset();
    if (!ok || rename(temp, kTosConf) != 0) {
        if (ok) syslog(LOG_WARNING, "set tos write : %m \n");
        unlink(temp);
    }
}

}  // namespace linkd
