/*
 * Turns the text commands of a test into rules and tables, and builds from them the reply bytes
 * for a binary request. command() is what changes the state; replies() and delay_ms() only read
 * it, so a setting holds for each later request until it is changed or reset. replies() has
 * right_reply() build the full answer, then puts deliberately altered copies in front of it. A
 * rule overrides what the tables say, and the tables override the built-in defaults.
 */
#include "testbed/peers/secd/answers.h"

#include <cstdlib>
#include <random>
#include <sstream>

#include "testbed/peers/secd/layout.h"

namespace secd {

namespace {

const int kResultOk = 0, kResultFailed = 1;
const int kCtlOk = 7, kNotFound = 11, kVerified = 12, kDecrypted = 14;

// Base 0 lets strtol take 0x10 as 16 and 010 as 8. A word with trailing characters is refused, and
// out is then left as it was.
bool to_int(const std::string &word, int &out) {
    char *end = nullptr;
    long v = strtol(word.c_str(), &end, 0);
    if (word.empty() || *end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

// A from beyond the last word gives an empty string, so callers need not check that optional words
// are there.
std::string join(const std::vector<std::string> &words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) out += (i > from ? " " : "") + words[i];
    return out;
}

}  // namespace

// Looks up the whole type word, while right_reply() picks the layout by its low byte alone: a rule
// for 5 does not apply to a request of type 0x105. A type without a rule gets the shared default,
// so reading adds no entry.
const TypeRule &Answers::rule(int type) const {
    static const TypeRule none;
    auto it = rules_.find(type);
    return it == rules_.end() ? none : it->second;
}

int Answers::delay_ms(int type) const {
    return rule(type).delayMs;
}

// Each command changes one aspect of the rule and leaves the others, so settings for a type add up
// until "clear".
std::string Answers::type_command(int type, const std::vector<std::string> &w) {
    TypeRule &r = rules_[type];
    const std::string &what = w.size() > 2 ? w[2] : "";
    int n = 0;
    bool number = w.size() > 3 && to_int(w[3], n);
    if (what == "silent") {
        r.silent = true;
    } else if (what == "answer") {
        r.silent = false;
    } else if (what == "clear") {
        // r refers to the erased entry from here on, so nothing after this may use it.
        rules_.erase(type);
    } else if (what == "error" && number && w.size() > 4 && to_int(w[4], r.subErrCode)) {
        // The condition has already stored the sub code. "type 5 error 3 11 no such key" gives
        // errCode 3, subErrCode 11 and the text "no such key".
        r.errCode = n;
        r.errDesc = join(w, 5);
    } else if (!number) {
        return "error usage: type T silent|answer|clear|status S|result R|delay MS|"
               "wrong-id N|wrong-type N|size N|tag N|error CODE SUB [DESC]";
    } else if (what == "status") {
        r.status = n;
    } else if (what == "result") {
        r.result = n;
    } else if (what == "delay") {
        r.delayMs = n;
    } else if (what == "wrong-id") {
        r.wrongIds = n;
    } else if (what == "wrong-type") {
        r.wrongTypes = n;
    } else if (what == "size") {
        // Negative sizes are refused because right_reply() takes one to mean that no size was set;
        // 0 is valid and gives an empty reply.
        if (n < 0 || static_cast<size_t>(n) > kMaxReply)
            return "error size 0.." + std::to_string(kMaxReply);
        r.size = n;
    } else if (what == "tag") {
        r.tag = n;
    } else {
        return "error unknown rule " + what;
    }
    return "ok";
}

std::string Answers::command(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) return "error empty command";
    int n = 0, m = 0;
    if (w[0] == "type" && w.size() > 2 && to_int(w[1], n)) return type_command(n, w);
    if (w[0] == "server" && w.size() == 3 && to_int(w[2], n)) {
        // "*" sets the result for names that have no entry of their own.
        if (w[1] == "*")
            serverDefault_ = n;
        else
            servers_[w[1]] = n;
        return "ok";
    }
    if (w[0] == "file" && w.size() == 3 && to_int(w[2], n)) {
        files_[w[1]] = n;
        return "ok";
    }
    if (w[0] == "item" && w.size() == 6 && to_int(w[1], n) && to_int(w[2], m)) {
        Item &item = items_[n];
        item.type = m;
        // Words are split at blanks and so cannot be empty; "-" stands for an empty field.
        item.ip = w[3] == "-" ? "" : w[3];
        item.dns = w[4] == "-" ? "" : w[4];
        if (!to_int(w[5], item.hasCert)) return "error usage: item INDEX TYPE IP DNS HASCERT";
        return "ok";
    }
    if (w[0] == "reset") {
        *this = Answers();
        return "ok";
    }
    return "error unknown command " + w[0];
}

// Starts from a zeroed header, grows it to the layout of the type and fills the body, then writes
// the header fields common to all types. Since resize() adds zero bytes, a field not written here
// reads as 0.
std::string Answers::right_reply(const std::string &req) const {
    const int type = le32(req, kReqType);
    const TypeRule &r = rule(type);
    std::string rep(kRepHeader, '\0');
    int status = kResultOk;
    auto result = [&](int fallback) { return r.result.value_or(fallback); };
    switch (type & 0xff) {
        case type::kCtlUpdate:
            rep.resize(kUpdateRep);
            put_le32(rep, kUpdateRepResult, result(kCtlOk));
            break;
        case type::kCtlDelete:
            break;
        case type::kLookup: {
            rep.resize(kLookupRep);
            std::string name = text_at(req, kLookupReqName, kNameLen);
            auto known = servers_.find(name);
            put_le32(rep, kLookupRepType, le32(req, kLookupReqType));
            // Echoes the raw request bytes, not the text used for the lookup. The size test is
            // needed because substr() throws when its start lies past the end.
            put_bytes(rep, kLookupRepName,
                      req.size() > kLookupReqName ? req.substr(kLookupReqName, kNameLen) : "",
                      kNameLen);
            put_le32(rep, kLookupRepResult,
                     result(known != servers_.end() ? known->second : serverDefault_));
            break;
        }
        case type::kVerify: {
            rep.resize(kVerifyRep);
            std::string path = text_at(req, kVerifyReqPath, kPathLen);
            std::string expected = text_at(req, kVerifyReqExpected, kPathLen);
            int fallback = le32(req, kVerifyReqEncr) == 1 ? kDecrypted : kVerified;
            // An entry for the path wins over one for the expected path, and either wins over the
            // default of 14 or 12. A result set by rule beats them all.
            if (auto f = files_.find(path); f != files_.end())
                fallback = f->second;
            else if (auto e = files_.find(expected); e != files_.end())
                fallback = e->second;
            put_bytes(rep, kVerifyRepPath, path, kPathLen);
            put_bytes(rep, kVerifyRepExpected, expected, kPathLen);
            put_le32(rep, kVerifyRepResult, result(fallback));
            break;
        }
        case type::kCtlItem: {
            rep.resize(kItemRep);
            int index = le32(req, kItemReqIndex);
            put_le32(rep, kItemRepIndex, index);
            auto it = items_.find(index);
            if (it == items_.end()) {
                // For an unknown index the type is -1 and the kItemRepHas field stays 0.
                put_le32(rep, kItemRepType, -1);
                break;
            }
            put_le32(rep, kItemRepHas, 1);
            put_le32(rep, kItemRepType, it->second.type);
            put_bytes(rep, kItemRepIp, it->second.ip, 32);
            put_bytes(rep, kItemRepDns, it->second.dns, 64);
            put_le32(rep, kItemRepHasCert, it->second.hasCert);
            break;
        }
        case type::kMidletVerify: {
            rep.resize(kMidletRep);
            std::string path = text_at(req, kMidletReqPath, kPathLen);
            auto f = files_.find(path);
            put_bytes(rep, kMidletRepPath, path, kPathLen);
            if (req.size() > kMidletReqSig)
                put_bytes(rep, kMidletRepSig, req.substr(kMidletReqSig, kSigLen), kSigLen);
            put_le32(rep, kMidletRepSigLen, le32(req, kMidletReqSigLen));
            put_le32(rep, kMidletRepResult, result(f != files_.end() ? f->second : kVerified));
            break;
        }
        case type::kCtlInfo:
            rep.resize(kCtlInfoRep);
            break;
        case type::kCertInfo:
            rep.resize(kCertInfoRep);
            break;
        case type::kEnrlGet:
            rep.resize(kEnrlGetRep);
            break;
        case type::kEnrlStatus:
            rep.resize(kEnrlStatusRep);
            break;
        case type::kRandBytes: {
            rep.resize(kRandRep);
            int count = le32(req, kReqHeader);
            put_le32(rep, kRandRepCount, count);
            // Seeding with the request id makes the bytes repeatable: the same id gets the same
            // bytes. The count is echoed but does not limit the fill.
            std::mt19937 gen(static_cast<unsigned>(le32(req, kReqId)));
            for (size_t i = kRandRepCount + 4; i < kRandRep; ++i) rep[i] = static_cast<char>(gen());
            break;
        }
        // These types are answered with a bare header and status 0, where an unlisted type fails.
        case 1:
        case 8:
        case 9:
        case 11:
        case 12:
        case 14:
        case 15:
            break;
        default:
            status = kResultFailed;
            put_le32(rep, kRepErrCode, 1);
            put_le32(rep, kRepSubErr, 11);
            put_bytes(rep, kRepErrDesc, "unsupported req", kErrDescLen);
    }
    // Only the tag's upper bits are added, so the low byte still names the type: type 5 with tag
    // 0x12ff gives 0x1205.
    put_le32(rep, kRepType, type | (r.tag & ~0xff));
    put_le32(rep, kRepId, le32(req, kReqId));
    put_le32(rep, kRepStatus, r.status.value_or(status));
    if (r.errCode != 0 || r.subErrCode != 0 || !r.errDesc.empty()) {
        put_le32(rep, kRepErrCode, r.errCode);
        put_le32(rep, kRepSubErr, r.subErrCode);
        // The zeroed buffer spans the whole field, so a short text leaves nothing of "unsupported
        // req" behind.
        std::string desc(kErrDescLen, '\0');
        put_bytes(desc, 0, r.errDesc, kErrDescLen);
        put_bytes(rep, kRepErrDesc, desc, kErrDescLen);
    }
    // Must come last, as the writes above rely on the full layout; this may cut into the header or
    // pad with zeros.
    if (r.size >= 0) rep.resize(static_cast<size_t>(r.size), '\0');
    return rep;
}

// The altered copies go first, so a receiver has to skip them to reach the right reply. A silent
// type gives an empty list, whatever else its rule says.
std::vector<Reply> Answers::replies(const std::string &req) const {
    const TypeRule &r = rule(le32(req, kReqType));
    if (r.silent) return {};
    std::string right = right_reply(req);
    std::vector<Reply> out;
    for (int i = 0; i < r.wrongIds; ++i) {
        std::string wrong = right;
        // A size rule may have cut the id off, hence the test. With id 40 and two wrong ids, the
        // replies carry 41, 42 and then 40.
        if (wrong.size() >= kRepId + 4) put_le32(wrong, kRepId, le32(right, kRepId) + 1 + i);
        out.push_back({wrong, "wrong-id"});
    }
    for (int i = 0; i < r.wrongTypes; ++i) {
        std::string wrong = right;
        int t = le32(right, kRepType);
        // Only the low byte moves, wrapping within itself: 0x1205 becomes 0x1206, and 0x12ff
        // becomes 0x1200.
        if (wrong.size() >= 4) put_le32(wrong, kRepType, (t & ~0xff) | ((t + 1 + i) & 0xff));
        out.push_back({wrong, "wrong-type"});
    }
    out.push_back({right, "right"});
    return out;
}

}  // namespace secd
