// The call-processing stack of the simulated handset, as far as the library
// meets it: it holds the call-processing FIFO "/var/tmp/skcpque" open (or the
// FIFOs named with --fifo, which replace it) and journals every frame it
// reads, whatever its type, so any sender's messages can be checked byte by
// byte.
//
//   callproc-standin [--journal FILE] [--fifo PATH]... [--control PATH]
//
// Journal lines (default /var/log/testbed/callproc), one each, "KIND key=value ...":
//
//   ready                                   every FIFO is open for reading
//   frame fifo=PATH type=T count=N words=W,W,.. bytes=HEX
//                                           one whole frame (type and words in
//                                           decimal, as signed 32-bit values)
//   bad-frame fifo=PATH type=T count=N bytes=HEX
//                                           a header no frame can have (count
//                                           negative or over 1 MiB): what was
//                                           pending is dropped
//   sync token=TOKEN                        the answer to "sync TOKEN"
//
// Control lines on the FIFO "/var/tmp/testbed-callproc" (or --control):
//   sync TOKEN    journal "sync token=TOKEN" once every frame already in the
//                 data FIFOs has been journaled
//   quit          remove the FIFOs and end
//
// Written from the framing alone (32-bit type, 32-bit count, count words,
// little-endian): it shares no header with the library.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testbed/common/fifo_frames.h"
#include "testbed/common/journal_file.h"
#include "testbed/common/journal_text.h"

namespace {

using testbed::text::hex;

volatile sig_atomic_t stopping = 0;
std::string journal_path = "/var/log/testbed/callproc";

void journal(const std::string &line) { testbed::text::append_line(journal_path, line); }

struct Reader {
    std::string path;
    int fd = -1;
    std::string pending;
};

void drain(Reader &r) {
    testbed::frames::drain(
        r.fd, r.pending,
        [&](const testbed::frames::Frame &f) {
            std::string words;
            for (int32_t i = 0; i < f.count; ++i)
                words += (i ? "," : "") + std::to_string(f.word(i));
            journal("frame fifo=" + r.path + " type=" + std::to_string(f.type) + " count=" +
                    std::to_string(f.count) + " words=" + words + " bytes=" + hex(f.bytes));
        },
        [&](const testbed::frames::Frame &f) {
            journal("bad-frame fifo=" + r.path + " type=" + std::to_string(f.type) +
                    " count=" + std::to_string(f.count) + " bytes=" + hex(f.bytes));
        });
}

void on_control(const std::string &line, std::vector<Reader> &readers) {
    if (line.rfind("sync ", 0) == 0) {
        // Whatever the senders wrote before asking is in the FIFOs by now.
        for (Reader &r : readers) drain(r);
        journal("sync token=" + line.substr(5));
    } else if (line == "quit") {
        stopping = 1;
    }
}

void on_stop(int) {
    stopping = 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> paths;
    std::string control = "/var/tmp/testbed-callproc";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--journal") {
            journal_path = argv[i + 1];
        } else if (opt == "--fifo") {
            paths.emplace_back(argv[i + 1]);
        } else if (opt == "--control") {
            control = argv[i + 1];
        } else {
            fprintf(stderr, "callproc-standin: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (paths.empty()) paths.emplace_back("/var/tmp/skcpque");
    signal(SIGTERM, on_stop);
    signal(SIGINT, on_stop);

    std::vector<Reader> readers;
    for (const auto &p : paths) {
        Reader r{p, testbed::frames::open_reading_fifo(p, "callproc-standin"), {}};
        if (r.fd < 0) return 1;
        readers.push_back(std::move(r));
    }
    int ctl = testbed::frames::open_reading_fifo(control, "callproc-standin");
    if (ctl < 0) return 1;
    std::string ctl_pending;
    journal("ready");

    while (!stopping) {
        std::vector<pollfd> fds;
        for (const Reader &r : readers) fds.push_back({r.fd, POLLIN, 0});
        fds.push_back({ctl, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) <= 0) continue;
        for (size_t i = 0; i < readers.size(); ++i)
            if (fds[i].revents & POLLIN) drain(readers[i]);
        if (!(fds.back().revents & POLLIN)) continue;
        char buf[4096];
        ssize_t n;
        while ((n = read(ctl, buf, sizeof buf)) > 0)
            ctl_pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; !stopping && (nl = ctl_pending.find('\n')) != std::string::npos;) {
            std::string line = ctl_pending.substr(0, nl);
            ctl_pending.erase(0, nl + 1);
            on_control(line, readers);
        }
    }
    for (const Reader &r : readers) unlink(r.path.c_str());
    unlink(control.c_str());
    return 0;
}
