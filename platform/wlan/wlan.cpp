// Host stand-in for the wireless driver library. It drives no radio: each call
// appends one line to the trace file named by WLAN_TRACE,
//
//   PID NAME ARG...
//
// (addresses dotted, ports and numbers in decimal, a profile record in hex),
// and returns the result that the file named by WLAN_RESULTS sets for the
// function ("wlanAPI_get_macAddr 1" per line), 0 when none is set. The file
// is read on every call, so a test can change an answer while a daemon runs.
// wlanAPI_get_macAddr answers with the real hardware address of tiwlan0.
#include "platform/wlan/wlan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kInterface[] = "tiwlan0";
constexpr size_t kProfileSize = 1184;

// One trace line, built in place: long enough for a profile record in hex.
class Line {
  public:
    explicit Line(const char *name) { add("%d %s", static_cast<int>(getpid()), name); }

    __attribute__((format(printf, 2, 3))) void add(const char *format, ...) {
        if (len_ >= sizeof buf_) return;
        va_list ap;
        va_start(ap, format);
        int n = vsnprintf(buf_ + len_, sizeof buf_ - len_, format, ap);
        va_end(ap);
        if (n > 0) len_ += static_cast<size_t>(n);
        if (len_ > sizeof buf_ - 2) len_ = sizeof buf_ - 2;
    }
    void address(unsigned int a) {
        char text[INET_ADDRSTRLEN];
        in_addr in{};
        in.s_addr = a;
        inet_ntop(AF_INET, &in, text, sizeof text);
        add(" %s", text);
    }
    // A caller's text, kept on one line.
    void text(const char *s) {
        if (!s) return add(" (null)");
        add(" ");
        for (size_t i = 0; s[i] && i < 64; ++i)
            add("%c", isprint(static_cast<unsigned char>(s[i])) && s[i] != ' ' ? s[i] : '?');
    }
    void hex(const void *data, size_t size) {
        if (!data) return add(" (null)");
        add(" ");
        auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < size; ++i) add("%02x", p[i]);
    }

    // Appends the line with one write, so lines of processes that share the
    // trace file never interleave.
    void write() {
        const char *path = getenv("WLAN_TRACE");
        if (!path || !*path) return;
        buf_[len_++] = '\n';
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        ssize_t rc = ::write(fd, buf_, len_);
        (void)rc;
        close(fd);
    }

  private:
    char buf_[3 * kProfileSize];
    size_t len_ = 0;
};

// The result a test set for name, or 0.
int result_for(const char *name) {
    const char *path = getenv("WLAN_RESULTS");
    if (!path || !*path) return 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    size_t name_len = strlen(name);
    int result = 0;
    for (char *line = buf; line && *line;) {
        char *next = strchr(line, '\n');
        if (next) *next++ = '\0';
        // The last line naming the function wins.
        if (strncmp(line, name, name_len) == 0 && line[name_len] == ' ')
            result = static_cast<int>(strtol(line + name_len + 1, nullptr, 0));
        line = next;
    }
    return result;
}

int finish(Line &line, const char *name) {
    line.write();
    return result_for(name);
}

bool hardware_address(unsigned char mac[6]) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq req{};
    memcpy(req.ifr_name, kInterface, sizeof kInterface);
    int rc = ioctl(fd, SIOCGIFHWADDR, &req);
    close(fd);
    if (rc < 0) return false;
    memcpy(mac, req.ifr_hwaddr.sa_data, 6);
    return true;
}

}  // namespace

extern "C" {

WLAN_API int wlanAPI_init(const char *processName) noexcept {
    Line line(__func__);
    line.text(processName);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_deinit(void) noexcept {
    Line line(__func__);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_set_ipv4address(unsigned int address) noexcept {
    Line line(__func__);
    line.address(address);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_get_macAddr(unsigned char *mac) noexcept {
    Line line(__func__);
    line.write();
    int rc = result_for(__func__);
    if (rc != 0) return rc;
    unsigned char hw[6];
    if (!mac || !hardware_address(hw)) return -1;
    memcpy(mac, hw, sizeof hw);
    return 0;
}

WLAN_API int wlanAPI_make_wlan_active_nsec(const struct timespec *until) noexcept {
    Line line(__func__);
    if (until)
        line.add(" %lld.%09ld", static_cast<long long>(until->tv_sec),
                 static_cast<long>(until->tv_nsec));
    else
        line.add(" (null)");
    return finish(line, __func__);
}

WLAN_API int wlanAPI_update_profile(const void *profile) noexcept {
    Line line(__func__);
    line.hex(profile, kProfileSize);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_update_call_status_callActive(int callActive) noexcept {
    Line line(__func__);
    line.add(" %d", callActive);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_update_call_status_vad(int voiceActive) noexcept {
    Line line(__func__);
    line.add(" %d", voiceActive);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_set_user_interface(int userInterfaceActive) noexcept {
    Line line(__func__);
    line.add(" %d", userInterfaceActive);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_add_rx_classifier(unsigned int localAddress, unsigned int remoteAddress,
                                       unsigned short localPort, unsigned short remotePort,
                                       int protocol, int kind, int classifierId) noexcept {
    Line line(__func__);
    line.address(localAddress);
    line.address(remoteAddress);
    line.add(" %u %u %d %d %d", localPort, remotePort, protocol, kind, classifierId);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_add_tx_classifier(unsigned int remoteAddress, unsigned short remotePort,
                                       int kind, int classifierId) noexcept {
    Line line(__func__);
    line.address(remoteAddress);
    line.add(" %u %d %d", remotePort, kind, classifierId);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_remove_rx_classifier(int classifierId) noexcept {
    Line line(__func__);
    line.add(" %d", classifierId);
    return finish(line, __func__);
}

WLAN_API int wlanAPI_remove_tx_classifier(int classifierId) noexcept {
    Line line(__func__);
    line.add(" %d", classifierId);
    return finish(line, __func__);
}

}  // extern "C"
