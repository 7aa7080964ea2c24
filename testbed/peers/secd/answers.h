// The answer table of the security-daemon stand-in: what a test or a
// person has set, and the replies it makes of a request by it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace secd {

// How requests of one type are answered.
struct TypeRule {
    int delayMs = 0;
    bool silent = false;
    int wrongIds = 0;    // replies with another reqId before the right one
    int wrongTypes = 0;  // replies with another type byte before the right one
    int size = -1;       // the reply cut or zero-filled to this many bytes
    int tag = 0;         // ORed into the type word above its low byte
    std::optional<int> status;
    std::optional<int> result;  // the type's result word
    int errCode = 0, subErrCode = 0;
    std::string errDesc;
};

struct Item {
    int type = 0;
    std::string ip, dns;
    int hasCert = 0;
};

// One datagram to send back, and what it is.
struct Reply {
    std::string bytes;
    std::string kind;  // "right", "wrong-id", "wrong-type"
};

class Answers {
  public:
    // One control command ("type 4 delay 500"); "ok ..." or "error ...".
    std::string command(const std::string &line);

    // The replies to a request, in order; none when the rule is silence.
    std::vector<Reply> replies(const std::string &request) const;
    int delay_ms(int type) const;

  private:
    const TypeRule &rule(int type) const;
    std::string right_reply(const std::string &request) const;
    std::string type_command(int type, const std::vector<std::string> &words);

    std::map<int, TypeRule> rules_;
    std::map<std::string, int> servers_;
    int serverDefault_ = 11;
    std::map<std::string, int> files_;
    std::map<int, Item> items_;
};

}  // namespace secd
