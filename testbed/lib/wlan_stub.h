// Test side of the wireless library stand-in (platform/wlan): where its trace
// goes, the answers it gives, and the calls it recorded.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testbed {

class WlanStub {
  public:
    // Points WLAN_TRACE and WLAN_RESULTS of this process (and the children it
    // starts from now on) at fresh files of its own.
    WlanStub();
    ~WlanStub();
    WlanStub(const WlanStub &) = delete;
    WlanStub &operator=(const WlanStub &) = delete;

    // Makes function return value from its next call on, in every process
    // that uses these files.
    void set_result(std::string_view function, int value);
    void clear_results();

    struct Call {
        pid_t pid = 0;
        std::string text;  // "NAME ARG ARG..."
    };
    std::vector<Call> calls() const;
    // The calls' texts, optionally only those of one process.
    std::vector<std::string> texts(pid_t pid = 0) const;
    void clear_trace();

    const std::string &trace_path() const { return trace_; }

  private:
    std::string trace_, results_;
    std::vector<std::pair<std::string, int>> set_;
};

}  // namespace testbed
