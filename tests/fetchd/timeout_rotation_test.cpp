// Time-outs across requests, with real time-outs of the transfer program
// (24 s each): a timed-out server is skipped by later requests until its
// mark is cleared by the rotation or by signal 28.
#include <gtest/gtest.h>

#include "tests/fetchd/peers.h"

namespace {

using namespace fetchdtest;

class TimeoutTest : public FetchdTest {
  protected:
    void SetUp() override {
        FetchdTest::SetUp();
        secd().command("reset");
        trust(kNonSecure, kNonSecure);
    }
    int fetch(const std::string &name) {
        Requester r;
        EXPECT_TRUE(r.send(file_request(name, dir_ + "/" + name)));
        auto reply = r.reply(60000ms);
        return reply ? reply->i32(at::status) : -1;
    }
};

TEST_F(TimeoutTest, MarksOutliveTheRequestUntilClearedBySignal28OrTheRotation) {
    write_record({.tftp1 = kServerA, .tftp2 = kServerB});
    Daemon fetchd;
    for (const char *f : {"t1", "t2", "t3", "t4", "t5"}) server_b().script(f, {"serve 100"});
    for (const char *f : {"t2", "t3", "t4", "t5"}) server_a().script(f, {"serve 100"});

    // Slot 0 times out, slot 1 serves.
    server_a().script("t1", {"silent"});
    EXPECT_EQ(fetch("t1"), 0);
    EXPECT_EQ(logged("request timed out \n").size(), 1u);

    // The next request starts with slot 1.
    EXPECT_EQ(fetch("t2"), 0);
    EXPECT_TRUE(sessions(server_a(), "t2").empty());
    EXPECT_EQ(
        logged(std::string("earlier request to server ") + kServerA + " timedout. Try the next one")
            .size(),
        1u);

    // Slot 0 still marked and slot 1 not in the trust list: nothing to try.
    trust(kNonSecure, kNotFound);
    EXPECT_EQ(fetch("t3"), 5);
    EXPECT_TRUE(sessions(server_a(), "t3").empty());
    EXPECT_TRUE(sessions(server_b(), "t3").empty());

    // Slot 1 times out too: slot 0, which did not time out in this
    // request, is cleared and tried at once.
    trust(kNonSecure, kNonSecure);
    server_b().script("t4", {"silent"});
    EXPECT_EQ(fetch("t4"), 0);
    EXPECT_EQ(sessions(server_a(), "t4").size(), 1u);
    EXPECT_EQ(logged("clear list avail 0...  \n").size(), 1u);

    // Now slot 1 is marked; signal 28 forgets it.
    trust(kNotFound, kNonSecure);
    fetchd.signal(28);
    EXPECT_EQ(fetch("t5"), 0);
    EXPECT_EQ(sessions(server_b(), "t5").size(), 1u);
}

}  // namespace
