/*
 * Checks each export, import and reset request against its wire layout and picks the result it is
 * answered with. One handler per request type goes to the dispatcher and one command to the
 * server, and all of them work on the same map from type to chosen result. A handler looks for a
 * layout fault before it looks in the map, so a chosen result never hides a malformed request.
 */
#include "testbed/peers/cfgmgr/requests.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace standin {

namespace {

// The wire layout of the requests, from the configuration manager's side.
constexpr int32_t kExport = 3, kImport = 4, kReset = 5, kExportXml = 8, kImportXml = 9;
constexpr size_t kFileRequestLen = 256;
constexpr size_t kHalf = 128;
constexpr size_t kResetLen = 4;
constexpr int32_t kResetKinds = 3;  // 0 factory, 1 network, 2 user

const char *name_of(int32_t type) {
    switch (type) {
        case kExport: return "export";
        case kImport: return "import";
        case kReset: return "reset";
        case kExportXml: return "XML export";
        case kImportXml: return "XML import";
        default: return "unknown";
    }
}

// Needs from + 128 bytes in p, so the length check must come first: from 0 it looks at bytes 0 to
// 127, from 128 at bytes 128 to 255.
bool terminated(const std::vector<uint8_t> &p, size_t from) {
    for (size_t i = from; i < from + kHalf; ++i)
        if (p[i] == 0) return true;
    return false;
}

bool all_zero(const std::vector<uint8_t> &p, size_t from, size_t n) {
    for (size_t i = from; i < from + n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// Why the request breaks the layout, or empty when it keeps it.
std::string fault(const Frame &f) {
    if (f.type == kReset) {
        if (f.payload.size() != kResetLen) return "length " + std::to_string(f.len) + ", not 4";
        if (f.word(0) < 0 || f.word(0) >= kResetKinds)
            return "reset kind " + std::to_string(f.word(0)) + " outside 0..2";
        return "";
    }
    if (f.payload.size() != kFileRequestLen) return "length " + std::to_string(f.len) + ", not 256";
    if (!terminated(f.payload, 0)) return "text half without its NUL";
    if (!terminated(f.payload, kHalf)) return "path half without its NUL";
    // A text half with a 0 first and other bytes after it passes the NUL test above but is refused
    // here.
    if ((f.type == kExportXml || f.type == kImportXml) && !all_zero(f.payload, 0, kHalf))
        return "XML request with a text half that is not empty";
    return "";
}

}  // namespace

void add_request_handling(Server &server, Dispatcher &dispatcher) {
    // Shared ownership, because the handlers and the command are called after this function has
    // returned.
    auto chosen = std::make_shared<std::map<int32_t, int32_t>>();
    for (int32_t type : {kExport, kImport, kReset, kExportXml, kImportXml}) {
        dispatcher.set_request_handler(type, [chosen, &dispatcher](pid_t sender, const Frame &f) {
            std::string why = fault(f);
            if (!why.empty()) {
                printf("cfgmgr-standin: refused a malformed %s request from pid %d: %s\n",
                       name_of(f.type), static_cast<int>(sender), why.c_str());
                return int32_t{-1};
            }
            auto it = chosen->find(f.type);
            return it != chosen->end() ? it->second : dispatcher.default_result();
        });
    }
    server.add_command("reply-to", [chosen](const std::vector<std::string> &a) {
        if (a.size() != 2) return std::string("error reply-to TYPE RESULT|default");
        int32_t type = atoi(a[0].c_str());
        // The entry is erased, not set to 0: 0 is a result a test can choose, as in "reply-to 5
        // 0", while a missing entry means the default.
        if (a[1] == "default") {
            chosen->erase(type);
            return "ok " + std::string(name_of(type)) + " requests get the default result";
        }
        (*chosen)[type] = atoi(a[1].c_str());
        return "ok " + std::string(name_of(type)) + " requests are answered with " + a[1];
    });
}

}  // namespace standin
