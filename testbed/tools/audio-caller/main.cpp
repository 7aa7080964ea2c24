// A handset process that asks the audio server for things through the
// library, for tests that need a process of a given name (the library takes
// its client id and reply queue from argv[0]) and for a person at a shell.
//
//   NAME [--out FILE] COMMAND [ARG...]
//
// Commands (numbers in decimal or 0x hex; each prints one line):
//   event REQUEST A B C            AUD_handleEvent; prints its result
//   ask REQUEST LENGTH A B C       AUD_handleEventWithRsp with a LENGTH-byte
//                                  answer; prints "RESULT HEX"
//   asks COUNT REQUEST ID          COUNT asks of 12 bytes with a = ID, b = the
//                                  turn, c = 0, each answer checked to be its
//                                  own words a, b, c (a stand-in that echoes);
//                                  prints "ok COUNT" or the first mismatch and
//                                  exits 1
//   port                           AUD_MT_RTPGetPortNumber; prints the port
//   send CODE HEX                  sendAudioEventMsgQueue of those bytes
//   path PATH                      AUD_setAudioPath, then prints AUD_getAudioPath
//   volume TYPE [LEVEL]            AUD_setVolume when a level is given, then
//                                  prints AUD_getVolume
//   adjust PERCENT                 GUI_AdjustVolume
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib4619/audio/audio_client.h"
#include "lib4619/audio/audio_requests.h"
#include "lib4619/gui/messaging.h"
#include "testbed/common/journal_text.h"

namespace {

FILE *out = stdout;

int number(const char *text) {
    return static_cast<int>(strtol(text, nullptr, 0));
}

int usage() {
    fprintf(stderr, "usage: NAME [--out FILE] event|ask|asks|port|send|path|volume|adjust ...\n");
    return 2;
}

int asks(int count, const char *request, int id) {
    for (int turn = 0; turn < count; ++turn) {
        int32_t answer[3] = {-1, -1, -1};
        AUD_handleEventWithRsp(request, id, turn, 0, sizeof answer, answer);
        if (answer[0] != id || answer[1] != turn || answer[2] != 0) {
            fprintf(out, "mismatch %d: %d %d %d\n", turn, answer[0], answer[1], answer[2]);
            return 1;
        }
    }
    fprintf(out, "ok %d\n", count);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> args(argv + 1, argv + argc);
    if (args.size() >= 2 && strcmp(args[0], "--out") == 0) {
        out = fopen(args[1], "a");
        if (!out) return 2;
        setvbuf(out, nullptr, _IOLBF, 0);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();
    std::string cmd = args[0];
    size_t n = args.size() - 1;
    char **a = args.data() + 1;
    if (cmd == "event" && n == 4) {
        fprintf(out, "%d\n", AUD_handleEvent(a[0], number(a[1]), number(a[2]), number(a[3])));
    } else if (cmd == "ask" && n == 5) {
        int length = number(a[1]);
        if (length < 0 || length > 8192) return usage();
        std::string answer(static_cast<size_t>(length), '\0');
        int rc = AUD_handleEventWithRsp(a[0], number(a[2]), number(a[3]), number(a[4]), length,
                                        answer.data());
        fprintf(out, "%d %s\n", rc, testbed::text::hex(answer).c_str());
    } else if (cmd == "asks" && n == 3) {
        return asks(number(a[0]), a[1], number(a[2]));
    } else if (cmd == "port" && n == 0) {
        fprintf(out, "%d\n", AUD_MT_RTPGetPortNumber());
    } else if (cmd == "send" && n == 2) {
        std::string bytes = testbed::text::unhex(a[1]);
        fprintf(out, "%d\n",
                sendAudioEventMsgQueue(number(a[0]), static_cast<int>(bytes.size()), bytes.data()));
    } else if (cmd == "path" && n == 1) {
        AUD_setAudioPath(static_cast<unsigned>(number(a[0])));
        fprintf(out, "%d\n", AUD_getAudioPath());
    } else if (cmd == "volume" && (n == 1 || n == 2)) {
        if (n == 2) AUD_setVolume(number(a[0]), number(a[1]));
        fprintf(out, "%d\n", AUD_getVolume(number(a[0])));
    } else if (cmd == "adjust" && n == 1) {
        fprintf(out, "%d\n", GUI_AdjustVolume(number(a[0])));
    } else {
        return usage();
    }
    return 0;
}
