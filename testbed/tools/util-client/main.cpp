// util-client: a handset process that calls the library's text conversion,
// timers, network utilities and FIPS status, for the simulated handset and
// for a person at a shell. Each command tells what the calls returned.
//
//   util-client utf8 LANG HEX             ConvertString2UTF8 of the bytes, in LANG
//   util-client name UTF8 LIMIT HEX       resolveMultiLangName
//   util-client shorten MAXLEN TEXT       truncatenameinfo
//   util-client number MAXLEN DIGITS      truncatephonenumber
//   util-client timers                    three one-shot timers and a periodic one
//   util-client dsp                       DSP driver timers (needs the device interposer)
//   util-client tos TOS                   a UDP datagram sent on loopback with IP_TOS set
//   util-client address TEXT              StringToIpAddr_ with a port, and back
//   util-client fips [MODE TEST]          set, then read, the FIPS status bytes
//
// Exits 0 once the calls were made, whatever they returned; 2 on bad usage.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/fips/fips_status.h"
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/text_convert.h"
#include "lib4619/netutil/ip_text.h"
#include "lib4619/netutil/received_tos.h"
#include "lib4619/timers/app_timers.h"
#include "lib4619/timers/dsp_timers.h"

namespace {

int usage() {
    fprintf(stderr, "usage: util-client COMMAND [ARG...] (see the source for the commands)\n");
    return 2;
}

// Decodes two digits at a time, so "41c3" becomes the bytes 41 and c3; an odd digit at the end is
// ignored.
std::string unhex(const std::string &hex) {
    std::string out;
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty string out of the
    // loop: the size is unsigned and 0 - 1 would wrap.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The bytes as spaced hex, "41 c3" for two of them. Each byte adds a trailing space and the last
// one is cut off, which is why empty input is answered separately.
std::string shown(const std::string &bytes) {
    std::string out;
    // Unsigned, because a plain char may be signed: c3 would then widen to a negative int and
    // print as ffffffc3.
    for (unsigned char c : bytes) {
        char buf[8];
        snprintf(buf, sizeof buf, "%02x ", c);
        out += buf;
    }
    return out.empty() ? "(none)" : out.substr(0, out.size() - 1);
}

// Keeps each expiry line and its flush together when callbacks overlap. Only say_expiry takes it.
std::mutex out_lock;
// The zero point of the printed times. timers() and dsp() reset it before they create a timer, so
// the callbacks only read it.
auto started = std::chrono::steady_clock::now();

void say_expiry(const char *what, unsigned argument) {
    // Taken before the lock, so time spent waiting for another callback's line is not counted.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - started)
                  .count();
    std::lock_guard lock(out_lock);
    printf("   %5lld ms: %s %u expired\n", static_cast<long long>(ms), what, argument);
    fflush(stdout);
}

void app_expired(uint32_t argument) {
    say_expiry("timer", argument);
}
int dsp_expired(int argument) {
    say_expiry("DSP timer", static_cast<unsigned>(argument));
    return 0;
}

int timers() {
    TM_Initialize();
    // The control blocks are locals, so the timers are deleted and TM_Remove is called before this
    // function returns.
    TimerControlBlock t[4];
    started = std::chrono::steady_clock::now();
    printf(
        "started: timer 1 for 100 ms, timer 2 for 50 ms, timer 3 for 100 ms, timer 4 every 50 ms "
        "after 200 ms\n");
    TM_Create_Timer(&t[0], "one", app_expired, 1, 100, 0, 1);
    TM_Create_Timer(&t[1], "two", app_expired, 2, 50, 0, 1);
    TM_Create_Timer(&t[2], "three", app_expired, 3, 100, 0, 1);
    TM_Create_Timer(&t[3], "four", app_expired, 4, 200, 50, 1);
    // Timer 4 is due at 200, 250 and 300 ms; waking at 330 leaves time for the third expiry and
    // comes before a fourth at 350.
    std::this_thread::sleep_for(std::chrono::milliseconds(330));
    TM_Control_Timer(&t[3], 0);
    // Both results go into variables first, since the order in which printf's arguments are
    // evaluated is unspecified and the first delete must come before the repeated one.
    int first = TM_Delete_Timer(&t[3]);
    int again = TM_Delete_Timer(&t[3]);
    printf("timer 4 stopped after %u expiries; TM_Delete_Timer on it gives %d, on it again %d\n",
           t[3].expirations, first, again);
    for (int i = 0; i < 3; ++i) TM_Delete_Timer(&t[i]);
    printf("TM_Remove gives %d: the timer thread ended, the process goes on\n", TM_Remove());
    return 0;
}

int dsp() {
    int rc = KTM_Init();
    printf("KTM_Init gives %d (descriptor %d)\n", rc, dspTimerFd);
    // Zeroed, so the ids printed below are 0 if KTM_AddTimer sets none.
    KtmTimer a{}, b{};
    started = std::chrono::steady_clock::now();
    int fast = KTM_AddTimer(&a, "fast", 1, 0, dsp_expired, 0, 1);
    int slow = KTM_AddTimer(&b, "slow", 2, 0, dsp_expired, 0, 0);
    printf("KTM_AddTimer gives %d and %d (timer ids %x and %x)\n", fast, slow,
           static_cast<unsigned>(a.timerId), static_cast<unsigned>(b.timerId));
    KTM_SetTimer(&b, 80, 0, 1);
    KTM_SetTimer(&a, 20, 30, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    KTM_SetTimer(&a, 0, 0, 0);
    int del_a = KTM_DelTimer(&a);
    int del_b = KTM_DelTimer(&b);
    printf("KTM_DelTimer gives %d and %d\n", del_a, del_b);
    // Called ahead of the printf, so that the queue and descriptor shown are those KTM_exit leaves
    // behind.
    rc = KTM_exit();
    printf("KTM_exit gives %d; the queue is now %d, the descriptor %d\n", rc, dspTimerQue,
           dspTimerFd);
    return 0;
}

int tos(int value) {
    int rx = socket(AF_INET, SOCK_DGRAM, 0), tx = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is 0, so bind picks a free one; getsockname writes it back into the
    // same address, which sendto then uses as its destination.
    if (bind(rx, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(rx, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        perror("util-client: socket");
        return 0;
    }
    printf("getDSCPValue with nothing queued gives %d\n", getDSCPValue(rx));
    // Set on the sending socket before sendto, as the option marks only datagrams sent after it.
    setsockopt(tx, IPPROTO_IP, IP_TOS, &value, sizeof value);
    sendto(tx, "hello", 5, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
    printf("a datagram sent with IP_TOS 0x%02x: getDSCPValue gives 0x%02x\n", value,
           static_cast<unsigned>(getDSCPValue(rx)));
    close(rx);
    close(tx);
    return 0;
}

}  // namespace

// The argument count includes the program name and the command, so a command with two arguments
// tests for 4. A known command with the wrong count matches no branch and ends in usage().
int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "utf8" && argc == 4) {
        unsigned lang = static_cast<unsigned>(atoi(argv[2]));
        // The language and its table are set up first, because ConvertString2UTF8 itself is given
        // no language.
        GUI_setLanguage(static_cast<int>(lang));
        int loaded = GUI_InitEncodingTbl(lang);
        std::string src = unhex(argv[3]);
        char out[256];
        ConvertString2UTF8(src.c_str(), out, sizeof out);
        printf("language %u (table loaded: %d): %s -> %s \"%s\"\n", lang, loaded,
               shown(src).c_str(), shown(out).c_str(), out);
        return 0;
    }
    if (cmd == "name" && argc == 5) {
        std::string name = unhex(argv[4]);
        std::vector<char> buf(256, '\0');
        // copy() adds no terminator; stopping at 255 of the 256 zeroed bytes leaves one. The name
        // is rewritten in this buffer, so the original can still be shown beside the result.
        name.copy(buf.data(), 255);
        resolveMultiLangName(atoi(argv[2]), buf.data(), atoi(argv[3]));
        printf("%s -> \"%s\"\n", shown(name).c_str(), buf.data());
        return 0;
    }
    if (cmd == "shorten" && argc == 4) {
        std::string name = argv[3];
        std::vector<char> buf(name.begin(), name.end());
        // The vector holds just the characters of the text, so the terminator is added by hand.
        buf.push_back('\0');
        truncatenameinfo(buf.data(), atoi(argv[2]));
        printf("\"%s\" in %s bytes: \"%s\"\n", argv[3], argv[2], buf.data());
        return 0;
    }
    if (cmd == "number" && argc == 4) {
        std::vector<char> dst(static_cast<size_t>(atoi(argv[2])) + 3);
        // Prints the pointer the call returns, not the buffer handed to it.
        printf("%s in %s characters: %s\n", argv[3], argv[2],
               truncatephonenumber(argv[3], dst.data(), static_cast<unsigned>(atoi(argv[2]))));
        return 0;
    }
    if (cmd == "timers" && argc == 2) return timers();
    if (cmd == "dsp" && argc == 2) return dsp();
    // Base 0 accepts hex, decimal and octal: 0xb8, 184 and 0270 are the same value.
    if (cmd == "tos" && argc == 3) return tos(static_cast<int>(strtol(argv[2], nullptr, 0)));
    if (cmd == "address" && argc == 3) {
        uint8_t bytes[6] = {};
        int ok = StringToIpAddr_(bytes, argv[2], 5);
        char back[32];
        IpAddrToString_(bytes, back, 5);
        // The explicit length of 6 keeps zero bytes in the dump; built from a bare pointer, the
        // string would end at the first one.
        printf("StringToIpAddr_(\"%s\", 5) gives %d: %s, back to text \"%s\"\n", argv[2], ok,
               shown(std::string(reinterpret_cast<char *>(bytes), 6)).c_str(), back);
        return 0;
    }
    if (cmd == "fips" && (argc == 2 || argc == 4)) {
        // Without values the status is only read. A single value makes argc 3, which the test
        // above turns away.
        if (argc == 4) {
            setFIPSModeStatus(atoi(argv[2]));
            setFIPSTestStatus(atoi(argv[3]));
        }
        printf("getFIPSModeStatus gives %d, getFIPSTestStatus gives %d\n", getFIPSModeStatus(),
               getFIPSTestStatus());
        return 0;
    }
    return usage();
}
