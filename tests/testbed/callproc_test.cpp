// The call-processing stand-in journals whatever frames reach its FIFOs, so
// any sender's messages can be checked: types and words as signed values,
// the bytes as they came, and a header no frame can have.
#include "testbed/lib/callproc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lib4619/store/fifo.h"

using testbed::Callproc;

namespace {

// Copies the value's bytes as they lie in memory, which is little-endian order on a little-endian
// machine.
std::string le32(uint32_t v) {
    return std::string(reinterpret_cast<const char *>(&v), 4);
}

}  // namespace

TEST(CallprocStandin, JournalsAnyFrameOnEachOfItsFifos) {
    Callproc callproc({"/var/tmp/skcpque", "/var/tmp/audevque"});
    // Taken before the sends, so that frames(mark) returns just what arrives after it.
    size_t mark = callproc.mark();
    int words[3] = {0x160014, -2, 7};
    ASSERT_EQ(fifoNameSend("/var/tmp/skcpque", -5, 0, nullptr, 0), 0);
    ASSERT_EQ(fifoNameSend("/var/tmp/audevque", 0x160014, 3, words, 0), 0);
    callproc.sync();
    auto frames = callproc.frames(mark);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].fifo, "/var/tmp/skcpque");
    EXPECT_EQ(frames[0].type, -5);
    EXPECT_EQ(frames[0].count, 0);
    EXPECT_TRUE(frames[0].words.empty());
    // A frame starts with type and count, four bytes each. With no words the header is the whole
    // frame, and -5 travels as 0xFFFFFFFB.
    EXPECT_EQ(frames[0].bytes, le32(0xFFFFFFFBu) + le32(0));
    EXPECT_EQ(frames[1].fifo, "/var/tmp/audevque");
    EXPECT_EQ(frames[1].words, (std::vector<int32_t>{0x160014, -2, 7}));
    EXPECT_EQ(frames[1].bytes,
              le32(0x160014) + le32(3) + le32(0x160014) + le32(0xFFFFFFFEu) + le32(7));
}

TEST(CallprocStandin, AHeaderItCannotFollowIsJournaledAndDropped) {
    Callproc callproc;
    int fd = open(Callproc::kFifo, O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    // As a signed number this count is -2147483648. The bytes are written by hand because the
    // frame's header must be an impossible one.
    std::string bad = le32(23) + le32(0x80000000u) + "rest";
    ASSERT_EQ(write(fd, bad.data(), bad.size()), static_cast<ssize_t>(bad.size()));
    close(fd);
    callproc.sync();
    ASSERT_EQ(callproc.bad_frames().size(), 1u);
    EXPECT_NE(callproc.bad_frames()[0].find("type=23 count=-2147483648"), std::string::npos);
    // A new mark, so that the wait below is met only by a frame sent after the bad one.
    size_t mark = callproc.mark();
    int word = 23;
    ASSERT_EQ(fifoNameSend(Callproc::kFifo, 23, 1, &word, 0), 0);
    EXPECT_TRUE(callproc.wait_frames(mark, 1)) << "the frames after it are read again";
}
