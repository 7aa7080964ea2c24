// Publishing: one frame on the event manager's FIFO.
#include <cstdlib>
#include <cstring>

#include "lib4619/events/events.h"
#include "lib4619/store/fifo.h"

namespace {

constexpr const char kFifoPath[] = "/var/tmp/evmgrque";
// Events this short (all the system's are) are built on the stack.
constexpr int kStackWords = 32;

}  // namespace

extern "C" L4619_API int sendEventToEvMgr(int eventClass, int n, const int *words,
                                          int flag) noexcept {
    if ((eventClass & EVMGR_CLASS_MASK) == 0) return -3;
    // Words the frame could not carry, or that are not there, are refused
    // like any other failed send.
    if (n < 0 || n >= FIFO_MAX_WORDS || (n > 0 && words == nullptr)) return -1;

    int stack[kStackWords];
    int *frame = n < kStackWords ? stack : static_cast<int *>(malloc(sizeof(int) * (n + 1)));
    if (!frame) return -1;
    if (n > 0) memcpy(frame, words, sizeof(int) * n);
    frame[n] = flag > 1 ? 1 : flag < 0 ? 0 : flag;
    // The class goes out whole: only the subscribers' masks are cut to 11 bits.
    int rc = fifoNameSend(kFifoPath, eventClass, n + 1, frame, 0);
    if (frame != stack) free(frame);
    return rc;
}
