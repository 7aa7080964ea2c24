// Sending one request: make the queue on first use, find who we are, and put
// one AudioRequest on the queue without waiting.
#include <sys/msg.h>
#include <syslog.h>

#include <cstring>

#include "lib4619/audio/audio_internal.h"

extern "C" {
int sendAudEventQueue = -1;
int sendAudToneEventQueue = -1;
}

namespace {

using namespace l4619::audio;

constexpr size_t kEventWord = sizeof(int32_t);

// The queue of keyFile into *queueId; false (and *queueId left -1) when a
// step failed. Two threads may both get here; both then find the same queue.
bool make_request_queue(int *queueId, const char *keyFile) {
    if (!open_key_file(keyFile)) return false;
    key_t key = queue_key(keyFile);
    if (key == -1) return false;
    int id = get_queue(key);
    if (id == -1) return false;
    syslog(LOG_INFO, "create audEventQueueId -  msgGet qid = : %x \n", static_cast<unsigned>(id));
    store_id(queueId, id);
    return true;
}

void warn_unregistered(const ProcessName &process, const AudioClient &row) {
    syslog(LOG_WARNING, "Pls add client name to file libaudio\n");
    syslog(LOG_WARNING, "module name %s <----> table name %s\n", process.name, row.name);
}

}  // namespace

extern "C" {

L4619_API int msg_send_audio(int *queueId, const char *keyFile, int event, int length,
                             const void *payload) noexcept {
    if (!queueId || !keyFile) return -1;
    if (length < 0 || (length > 0 && !payload)) {
        syslog(LOG_ERR, "msg_send_audio: no payload of %d bytes for event %d\n", length, event);
        return -1;
    }
    if (load_id(queueId) == -1 && !make_request_queue(queueId, keyFile)) return -1;

    ProcessName process;
    if (!read_process_name(process)) return -1;
    const AudioClient &row = client_row(process.name);
    if (row.id == AUD_CLIENT_NOT_REGISTERED) warn_unregistered(process, row);

    AudioRequest msg;
    memset(&msg, 0, sizeof msg);
    msg.mtype = row.id;
    msg.event = event;
    size_t size = kEventWord + static_cast<size_t>(length);
    if (size > AUD_MSG_MAX_TEXT) {
        syslog(LOG_ERR, "msg too long %d", AUD_MSG_MAX_TEXT);
        size = AUD_MSG_MAX_TEXT;
    }
    if (size > kEventWord) memcpy(msg.payload, payload, size - kEventWord);
    // A full queue loses the request; the caller sees -1 and nothing is logged.
    return msgsnd(load_id(queueId), &msg, size, IPC_NOWAIT);
}

L4619_API int sendAudioEventMsgQueue(int event, int length, const void *payload) noexcept {
    return msg_send_audio(&sendAudEventQueue, AUD_EVENT_QUEUE_KEY_FILE, event & 0xFF, length,
                          payload);
}

L4619_API int sendAudioEventToneMsgQueue(int event, int length, const void *payload) noexcept {
    return msg_send_audio(&sendAudToneEventQueue, AUD_TONE_QUEUE_KEY_FILE, event & 0xFF, length,
                          payload);
}

}  // extern "C"
