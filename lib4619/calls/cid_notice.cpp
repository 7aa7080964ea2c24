// The notice that tells call processing a call list changed: a frame of 21
// words on its FIFO whose type, repeated in the first word, names the list.
#include "lib4619/calls/calls_internal.h"
#include "lib4619/store/fifo.h"

namespace l4619::calls {

namespace {

constexpr char kCallProcessingFifo[] = "/var/tmp/skcpque";
constexpr int kListChanged = 23;
constexpr int kNoticeWords = 21;

}  // namespace

void send_list_changed(int list_no) {
    int words[kNoticeWords] = {};
    words[0] = kListChanged + 65536 * list_no;
    // No reader is no one to tell: fifoNameSend logs it, and the list stands.
    fifoNameSend(kCallProcessingFifo, words[0], kNoticeWords, words, 0);
}

}  // namespace l4619::calls
