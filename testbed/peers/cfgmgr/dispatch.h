// What the stand-in does with each frame once it is journaled. Kept apart
// from the socket handling so new behaviour is one more hook or one more
// request handler:
//   - notices (types 1 and 2) are never answered; each registered notice hook
//     sees them (a republishing mode turns them into the class-64 events the
//     configuration manager publishes);
//   - requests that want a reply (3, 4, 5, 8, 9) get {7, 4, result}: the
//     result a handler for the type returns, else the one a test chose;
//   - anything else is journaled only.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "testbed/peers/cfgmgr/frames.h"

namespace standin {

class Dispatcher {
public:
    using NoticeHook = std::function<void(pid_t sender, const Frame &notice)>;
    // Returns the reply's result for the request.
    using RequestHandler = std::function<int32_t(pid_t sender, const Frame &request)>;

    void add_notice_hook(NoticeHook hook) { notice_hooks_.push_back(std::move(hook)); }
    void set_request_handler(int32_t type, RequestHandler handler) {
        handlers_[type] = std::move(handler);
    }
    // The result of requests without a handler of their own (default 0).
    void set_default_result(int32_t result) { default_result_ = result; }
    int32_t default_result() const { return default_result_; }

    // The reply's result when the frame wants one.
    std::optional<int32_t> handle(pid_t sender, const Frame &f);

private:
    std::vector<NoticeHook> notice_hooks_;
    std::map<int32_t, RequestHandler> handlers_;
    int32_t default_result_ = 0;
};

}  // namespace standin
