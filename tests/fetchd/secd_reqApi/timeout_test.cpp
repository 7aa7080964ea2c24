// The full waits, run side by side in one binary (labelled slow): a look-up
// the daemon never answers gives up after maxSec 120 + 2 s, and meanwhile a
// second caller of the same process waits 20 s for the slot and is refused.
#include <chrono>
#include <thread>

#include "fetchd/secd_reqApi/sec_req_api.h"
#include "tests/fetchd/secd_reqApi/secd_test.h"

namespace {

using namespace secd_test;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST_F(ClientTest, SilentDaemonAndBusySlot) {
    standin->command("type 4 silent");
    auto start = Clock::now();
    int lookup = 0;
    Outcome lookupError{};
    std::thread looker([&] {
        lookup = secReq_LookupSrvr("tftp1", SEC_SRVR_TFTP);
        lookupError = last_error(lookup);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The last error is one record for the process; the second caller reads
    // it before the look-up ends.
    std::string out = stdout_of([&] { EXPECT_EQ(secReq_CTLdelete(), 1); });
    double busy = seconds_since(start);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 2, "resource busy"}));
    EXPECT_EQ(out, "tftpcl:EROR:secReq_CTLdelete: ** resource busy, last request pending\n");
    EXPECT_GE(busy, 20.0);
    EXPECT_LT(busy, 23.0);

    looker.join();
    double took = seconds_since(start);
    EXPECT_EQ(lookup, SEC_RESULT_NOT_FOUND);
    EXPECT_EQ(lookupError, (Outcome{11, 1, 7, "req to secd timeout"}));
    EXPECT_GE(took, 122.0);
    EXPECT_LT(took, 124.0);
    // The slot is free again.
    EXPECT_EQ(secReq_CTLdelete(), 0);
}

}  // namespace
