// The notice that tells call processing a call list changed: a message whose
// first word, the frame's type too, names the list.
#include "lib4619/calls/calls_internal.h"
#include "lib4619/calls/cp_internal.h"

namespace l4619::calls {

void send_list_changed(int list_no) {
    CallProcessingMessage m{};
    m.word0 = CP_MSG_LIST_CHANGED + 65536u * static_cast<uint32_t>(list_no);
    // No reader is no one to tell: fifoNameSend logs it, and the list stands.
    send_to_call_processing(m);
}

}  // namespace l4619::calls
