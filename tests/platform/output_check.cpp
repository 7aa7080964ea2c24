/*
 * Keeps one log and one chosen status for the whole program: the kit's hook copies each output
 * into the log, then returns the chosen status unless that is 0.
 */
#include "tests/platform/output_check.h"

#include "platform/crypto/cryptoc.h"

namespace outputcheck {

namespace {
std::vector<Seen> g_seen;
int g_answer = 0;
}  // namespace

const std::vector<Seen> &seen() {
    return g_seen;
}
void clear() {
    // The status set by answer_with() stays in force.
    g_seen.clear();
}
void answer_with(int status) {
    g_answer = status;
}

}  // namespace outputcheck

int cryptoc::random_output_check(unsigned char *out, unsigned int n, int status) noexcept {
    outputcheck::g_seen.push_back({std::string(reinterpret_cast<char *>(out), n), status});
    return outputcheck::g_answer ? outputcheck::g_answer : status;
}
