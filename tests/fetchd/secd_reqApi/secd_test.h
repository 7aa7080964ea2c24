// What the client's integration tests share: a security-daemon stand-in per
// test, the client named as fetchd names it, and the outcome of a call as
// the reply header and the last error tell it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "fetchd/secd_reqApi/sec_req_clnt.h"
#include "testbed/lib/secd_standin.h"

namespace secd_test {

struct Outcome {
    int status, errCode, subErrCode;
    std::string desc;
    bool operator==(const Outcome &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << "{" << o.status << ", " << o.errCode << ", " << o.subErrCode << ", \"" << o.desc
              << "\"}";
}

// The last error, with the status a call returned.
inline Outcome last_error(int status) {
    const SecErr *e = secErr_getLast();
    return {status, e->code, e->subCode, e->desc};
}

// The reply header in the slot.
inline Outcome reply_header(const SecReqSlot *slot) {
    SecRepHeader h;
    memcpy(&h, slot->rep, sizeof h);
    return {h.status, h.errCode, h.subErrCode, std::string(h.errDesc, strnlen(h.errDesc, 64))};
}

inline std::string stdout_of(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

// The little-endian word of a datagram at offset.
inline int32_t word(const std::string &bytes, size_t offset) {
    int32_t v = 0;
    if (bytes.size() >= offset + 4) memcpy(&v, bytes.data() + offset, 4);
    return v;
}

inline std::string field(const std::string &bytes, size_t offset, size_t width) {
    return bytes.substr(offset, width);
}

// A text as it fills a field of width bytes: NUL-padded.
inline std::string padded(const std::string &text, size_t width) {
    std::string out = text;
    out.resize(width, '\0');
    return out;
}

class ClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(testbed::in_sandbox());
        setProgName("tftpcl");
        standin = std::make_unique<testbed::SecdStandin>();
        ASSERT_EQ(secReq_initClient(), 0);
        mark = testbed::SecdJournal::mark();
    }
    void TearDown() override { standin.reset(); }

    // The requests the stand-in received since SetUp.
    std::vector<testbed::SecdRecord> requests() const {
        return testbed::SecdJournal::since(mark, "request");
    }
    // The one request since SetUp.
    testbed::SecdRecord only_request() const {
        auto r = requests();
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? testbed::SecdRecord{} : r.back();
    }

    std::unique_ptr<testbed::SecdStandin> standin;
    size_t mark = 0;
};

}  // namespace secd_test
