/*
 * Routes a frame by type: notices go to the hooks in the order they were added, requests wanting a
 * reply to their handler or the default result, and the rest yield nullopt.
 */
#include "testbed/peers/cfgmgr/dispatch.h"

namespace standin {

std::optional<int32_t> Dispatcher::handle(pid_t sender, const Frame &f) {
    if (is_notice(f.type)) {
        for (auto &hook : notice_hooks_) hook(sender, f);
        return std::nullopt;
    }
    if (!wants_reply(f.type)) return std::nullopt;
    auto it = handlers_.find(f.type);
    if (it != handlers_.end()) return it->second(sender, f);
    return default_result_;
}

}  // namespace standin
