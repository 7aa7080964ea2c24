// FIFO framing between processes: the sender in a forked child, the reader
// in the test, and the bytes on the wire checked with the test's own reads
// and writes of the FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/store/fifo.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/store/capture.h"

using testbed::Child;
using testbed::Syslog;
using namespace std::chrono_literals;

namespace {

constexpr char kPath[] = "/var/tmp/testfifo";
using Bytes = std::vector<unsigned char>;

// Little-endian 32-bit words as they travel.
Bytes le(std::initializer_list<uint32_t> words) {
    Bytes out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(w >> (8 * i)));
    return out;
}

Bytes read_available(int fd) {
    Bytes out;
    unsigned char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
    return out;
}

double elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// The size the reader allocated: exact under AddressSanitizer, which keeps
// what was asked for.
size_t allocated(const void *p) { return malloc_usable_size(const_cast<void *>(p)); }

class Fifo : public ::testing::Test {
protected:
    void SetUp() override {
        fd_ = fifoCreate(kPath);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) fifoClose(fd_);
        fifoDelete(kPath);
    }
    // Sends from another process; its fifoNameSend result is the exit status.
    int send_from_child(int type, std::vector<int> words, int count = -100) {
        if (count == -100) count = static_cast<int>(words.size());
        auto c = Child::fork([=] {
            return fifoNameSend(kPath, type, count, words.data(), 0) & 0xFF;
        });
        return static_cast<signed char>(c.wait());
    }
    int fd_ = -1;
};

TEST_F(Fifo, MessagesArriveWholeWithTheirExactBytes) {
    struct Case {
        int type;
        std::vector<int> words;
    };
    for (const Case &c : {Case{0x10203, {1, -2, 0x7fffffff}}, Case{64, {}}}) {
        SCOPED_TRACE(c.words.size());
        Bytes want = le({static_cast<uint32_t>(c.type), static_cast<uint32_t>(c.words.size())});
        for (int w : c.words) {
            Bytes b = le({static_cast<uint32_t>(w)});
            want.insert(want.end(), b.begin(), b.end());
        }
        ASSERT_EQ(send_from_child(c.type, c.words), 0);
        EXPECT_EQ(read_available(fd_), want);

        ASSERT_EQ(send_from_child(c.type, c.words), 0);
        FifoMessage *msg = nullptr;
        ASSERT_EQ(fifoRead(fd_, &msg, FIFO_READ_BLOCK), 0);
        ASSERT_NE(msg, nullptr);
        const size_t size = 4 * c.words.size() + 9;
#ifdef __SANITIZE_ADDRESS__
        EXPECT_EQ(allocated(msg), size);
#else
        EXPECT_GE(allocated(msg), size);
#endif
        EXPECT_EQ(msg->type, c.type);
        EXPECT_EQ(msg->count, static_cast<int>(c.words.size()));
        for (size_t i = 0; i < c.words.size(); ++i) EXPECT_EQ(msg->words[i], c.words[i]);
        EXPECT_EQ(reinterpret_cast<unsigned char *>(msg)[size - 1], 0) << "no terminating zero";
        evqMsgFree(msg);
    }
}

TEST_F(Fifo, SendingWithoutAReaderFailsAtOnceWithItsLogLine) {
    const char lonely[] = "/var/tmp/noreader";
    unlink(lonely);
    ASSERT_EQ(mkfifo(lonely, 0666), 0);
    struct Case {
        const char *path;
        const char *line;
    };
    for (Case c : {Case{lonely, "open \"/var/tmp/noreader\" err:No such device or address\n"},
                   Case{"/var/tmp/nosuchfifo", "open \"/var/tmp/nosuchfifo\" err:No such file or directory\n"}}) {
        size_t mark = Syslog::mark();
        int words[1] = {5};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(fifoNameSend(c.path, 1, 1, words, 0), -1);
        EXPECT_LT(elapsed_ms(start), 1000) << "the send waited for a reader";
        Syslog::sync();
        auto lines = Syslog::matching(mark, "open \"");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(lines[0].level(), LOG_ERR);
    }
    unlink(lonely);
}

TEST_F(Fifo, BadCountsAreRefusedBeforeAnythingIsWritten) {
    int words[4] = {1, 2, 3, 4};
    EXPECT_EQ(send_from_child(1, {1, 2}, -1), -1);
    EXPECT_EQ(fifoSend(fd_, 1, -1, words, 0), -1);
    EXPECT_EQ(fifoSend(fd_, 1, FIFO_MAX_WORDS + 1, words, 0), -1);
    EXPECT_EQ(fifoSend(fd_, 1, 2, nullptr, 0), -1);
    EXPECT_EQ(read_available(fd_), Bytes{});
}

TEST_F(Fifo, AFullFifoGetsThreeAttemptsAndMinusTwo) {
    int writer = open(kPath, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::vector<char> block(4096, 'f');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    while (write(writer, "f", 1) > 0) {
    }
    size_t mark = Syslog::mark();
    int words[3] = {1, 2, 3};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fifoNameSend(kPath, 9, 3, words, 0), -2);
    double took = elapsed_ms(start);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "fifoSend err");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &l : lines) {
        EXPECT_EQ(l.text, "fifoSend err: len=20 -1 Resource temporarily unavailable\n");
        EXPECT_EQ(l.level(), LOG_ERR);
    }
    EXPECT_GE(took, 5.0) << "the repeats were not paused";

    mark = Syslog::mark();
    EXPECT_EQ(fifoSend(writer, 9, 3, words, 0), -2);
    Syslog::sync();
    EXPECT_EQ(Syslog::matching(mark, "fifoSend err").size(), 1u);
    close(writer);
}

TEST_F(Fifo, EachReadModeTimesOutWithItsResult) {
    struct Case {
        int mode;
        long limit_us;  // -1: through fifoRead
        int result;
    };
    for (Case c : {Case{0, 100000, -8}, Case{2, 100000, -6}, Case{0, -1, -8}, Case{7, -1, -6}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " limit " << c.limit_us);
        FifoMessage *msg = reinterpret_cast<FifoMessage *>(this);
        auto start = std::chrono::steady_clock::now();
        if (c.limit_us < 0) {
            EXPECT_EQ(fifoRead(fd_, &msg, c.mode), c.result);
            EXPECT_LT(elapsed_ms(start), 1000) << "a zero limit waited";
        } else {
            timeval limit{0, c.limit_us};
            EXPECT_EQ(fifoTimedRead(fd_, &msg, c.mode, &limit), c.result);
            EXPECT_GE(elapsed_ms(start), 95);
        }
        EXPECT_EQ(msg, nullptr);
    }
}

TEST_F(Fifo, AMessageCutShortKeepsWhatArrivedAndTheLimitAppliesToEachWait) {
    int writer = open(kPath, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    timeval limit{0, 50000};
    FifoMessage *msg = nullptr;

    // Half a header: nothing to hand back yet.
    Bytes head = le({7, 3});
    ASSERT_EQ(write(writer, head.data(), 4), 4);
    EXPECT_EQ(fifoTimedRead(fd_, &msg, 0, &limit), -8);
    EXPECT_EQ(msg, nullptr);
    read_available(fd_);

    // The header and one word of three: the partly filled message stays.
    Bytes part = le({7, 3, 11});
    ASSERT_EQ(write(writer, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    EXPECT_EQ(fifoTimedRead(fd_, &msg, 0, &limit), -8);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->type, 7);
    EXPECT_EQ(msg->count, 3);
    EXPECT_EQ(msg->words[0], 11);
    EXPECT_EQ(msg->words[1], 0);
    evqMsgFree(msg);

    // Words that trickle in, each within the limit, make a whole message
    // although together they take longer than it.
    ASSERT_EQ(write(writer, le({7, 2}).data(), 8), 8);
    std::thread trickle([&] {
        for (uint32_t w : {21u, 22u}) {
            std::this_thread::sleep_for(30ms);
            (void)!write(writer, le({w}).data(), 4);
        }
    });
    EXPECT_EQ(fifoTimedRead(fd_, &msg, 0, &limit), 0);
    trickle.join();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->words[0], 21);
    EXPECT_EQ(msg->words[1], 22);
    evqMsgFree(msg);
    close(writer);
}

TEST_F(Fifo, CountsTheReaderCannotHoldAreRefusedWithoutAllocating) {
    int writer = open(kPath, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    struct Case {
        uint32_t count;
        const char *line;
    };
    for (Case c : {Case{0xFFFFFFFFu, "read_que_agrc_error:-1\n"},
                   Case{0x40000000u, "read_que_agrc_error:1073741824\n"},
                   Case{FIFO_MAX_WORDS + 1, nullptr}}) {
        SCOPED_TRACE(c.count);
        // The refused header, then a good message: the reader goes on with
        // whatever follows.
        Bytes bytes = le({3, c.count, 5, 1, 99});
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        size_t mark = Syslog::mark();
        FifoMessage *msg = reinterpret_cast<FifoMessage *>(this);
        EXPECT_EQ(fifoRead(fd_, &msg, FIFO_READ_BLOCK), -5);
        EXPECT_EQ(msg, nullptr);
        Syslog::sync();
        auto lines = Syslog::matching(mark, "read_que_agrc_error");
        ASSERT_EQ(lines.size(), 1u);
        if (c.line) {
            EXPECT_EQ(lines[0].text, c.line);
        }
        EXPECT_EQ(lines[0].level(), LOG_ERR);
        ASSERT_EQ(fifoRead(fd_, &msg, FIFO_READ_BLOCK), 0);
        EXPECT_EQ(msg->type, 5);
        EXPECT_EQ(msg->words[0], 99);
        evqMsgFree(msg);
    }
    close(writer);
}

TEST_F(Fifo, EndOfFileAndBadDescriptorsAreReadErrors) {
    // A reader that opened read-only sees end of file once the last writer
    // leaves (the read-write descriptor of fifoCreate counts as one).
    fifoClose(fd_);
    fd_ = -1;
    int reader = open(kPath, O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int writer = open(kPath, O_WRONLY);
    ASSERT_EQ(write(writer, le({1}).data(), 4), 4);
    close(writer);
    FifoMessage *msg = nullptr;
    std::string err = capture_stderr([&] { EXPECT_EQ(fifoRead(reader, &msg, FIFO_READ_BLOCK), -6); });
    EXPECT_EQ(err.rfind("read data error", 0), 0u) << err;
    EXPECT_EQ(msg, nullptr);
    close(reader);

    size_t mark = Syslog::mark();
    timeval limit{0, 1000};
    EXPECT_EQ(fifoTimedRead(987, &msg, 0, &limit), -1);
    EXPECT_TRUE(Syslog::wait_for(mark, "fifoRead select Error code: -1\n"));
}

TEST_F(Fifo, ADescriptorAbove1023Works) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur < 2048) {
        lim.rlim_cur = lim.rlim_max < 2048 ? lim.rlim_max : 2048;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
    ASSERT_GE(dup2(fd_, 1500), 0) << "cannot open a descriptor that high";
    timeval limit{0, 20000};
    FifoMessage *msg = nullptr;
    EXPECT_EQ(fifoTimedRead(1500, &msg, 0, &limit), -8);
    ASSERT_EQ(send_from_child(4, {44}), 0);
    EXPECT_EQ(fifoTimedRead(1500, &msg, 0, &limit), 0);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->words[0], 44);
    evqMsgFree(msg);
    close(1500);
}

// Frames far longer than the FIFO's room go out in parts: each must be
// finished, never begun again, or the stream is corrupt from there on. Four
// threads send at once to show the frames never interleave either. A send
// that found the FIFO full at its start may give up (-2, nothing written);
// every send that reported success must arrive whole.
TEST_F(Fifo, FramesLongerThanTheFifoArriveWholeAndInOrder) {
    ASSERT_EQ(fcntl(fd_, F_SETPIPE_SZ, 4096), 4096);
    constexpr int kWords = 3000, kThreads = 4, kPerThread = 5;
    auto sender = Child::fork([] {
        int fd = open(kPath, O_WRONLY | O_NONBLOCK);
        std::vector<std::thread> threads;
        std::atomic<int> sent{0};
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                std::vector<int> words(kWords);
                for (int f = 0; f < kPerThread; ++f) {
                    int id = t * 100 + f;
                    for (int i = 0; i < kWords; ++i) words[i] = id * 10000 + i;
                    int rc = t == 0 ? fifoNameSend(kPath, id, kWords, words.data(), 0)
                                    : fifoSend(fd, id, kWords, words.data(), 0);
                    if (rc == 0) ++sent;
                }
            });
        }
        for (auto &th : threads) th.join();
        return sent.load();
    });
    std::set<int> seen;
    for (;;) {
        FifoMessage *msg = nullptr;
        timeval limit{1, 0};
        int rc = fifoTimedRead(fd_, &msg, 0, &limit);
        if (rc == -8 && !msg) break;
        ASSERT_EQ(rc, 0);
        int id = msg->type;
        ASSERT_EQ(msg->count, kWords) << "a frame began inside another";
        for (int i = 0; i < kWords; ++i)
            ASSERT_EQ(msg->words[i], id * 10000 + i) << "frame " << id << " word " << i;
        EXPECT_TRUE(seen.insert(id).second) << "frame " << id << " came twice";
        evqMsgFree(msg);
    }
    int sent = sender.wait();
    EXPECT_GT(sent, 0);
    EXPECT_EQ(seen.size(), static_cast<size_t>(sent));
}

// When nobody drains the FIFO, the rest of a cut frame cannot follow: the
// send gives up with -2 after its patience, and the cut frame is never
// begun again (a second head would be read as the first one's payload).
TEST_F(Fifo, ACutFrameThatCannotBeFinishedIsNotSentAgain) {
    ASSERT_EQ(fcntl(fd_, F_SETPIPE_SZ, 4096), 4096);
    std::vector<int> words(3000, 7);
    size_t mark = Syslog::mark();
    EXPECT_EQ(fifoNameSend(kPath, 1, 3000, words.data(), 0), -2);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "fifoSend err");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "fifoSend err: len=7912 -1 Resource temporarily unavailable\n");
    Bytes in_fifo = read_available(fd_);
    ASSERT_EQ(in_fifo.size(), 4096u);
    EXPECT_EQ(Bytes(in_fifo.begin(), in_fifo.begin() + 8), le({1, 3000}));
}

// A reader that goes while a frame is on its way (here: while the rest of a
// frame longer than the FIFO waits for room) costs the sender that frame,
// not its life: the write's broken pipe must not end the process.
TEST_F(Fifo, AReaderThatGoesMidFrameDoesNotKillTheSender) {
    ASSERT_EQ(fcntl(fd_, F_SETPIPE_SZ, 4096), 4096);
    auto sender = Child::fork([reader = fd_] {
        close(reader);  // the fork's copy would keep a reader there
        signal(SIGPIPE, SIG_DFL);
        std::vector<int> words(3000, 7);
        int rc = fifoNameSend(kPath, 1, 3000, words.data(), 0);
        // The caller's mask is as it was, and nothing is left pending.
        sigset_t mask, pending;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        sigpending(&pending);
        if (sigismember(&mask, SIGPIPE) || sigismember(&pending, SIGPIPE)) return 99;
        return rc & 0xFF;
    });
    ASSERT_TRUE(testbed::wait_until([&] {
        int queued = 0;
        return ioctl(fd_, FIONREAD, &queued) == 0 && queued == 4096;
    })) << "the first part of the frame never arrived";
    fifoClose(fd_);
    fd_ = -1;
    EXPECT_EQ(static_cast<signed char>(sender.wait()), -2) << "141 is death by SIGPIPE";
}

TEST(FifoCreate, ReplacesThePathKeepsTheUmaskAndRefusesNoName) {
    const char path[] = "/var/tmp/made";
    testbed::write_file(path, "plain file");
    mode_t before = umask(022);
    int fd = fifoCreate(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(umask(before), 022u) << "the process's file-creation mask was changed";
    struct stat st{};
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0777u);
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_RDWR | O_NONBLOCK);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0)
        << "a program the reader starts would keep the FIFO open for senders";
    EXPECT_EQ(fifoClose(fd), 0);
    EXPECT_EQ(fifoDelete(path), 0);
    EXPECT_FALSE(testbed::file_exists(path));

    for (const char *bad : {static_cast<const char *>(nullptr), ""}) {
        std::string err = capture_stderr([&] { EXPECT_EQ(fifoCreate(bad), -1); });
        EXPECT_EQ(err.rfind("name error", 0), 0u) << err;
    }
    std::string err = capture_stderr([] { EXPECT_EQ(fifoCreate("/var/tmp/no/such/dir"), -1); });
    EXPECT_EQ(err.rfind("mkfifo error", 0), 0u) << err;
}

}  // namespace
