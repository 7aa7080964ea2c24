// The channel-open requests and the status LED: fixed payloads laid out from
// the caller's arguments, sent on the request queue.
#include <cstdint>
#include <cstring>

#include "lib4619/audio/audio_client.h"
#include "lib4619/store/block.h"

namespace {

// A request payload of N bytes, zero where nothing is placed. Values are
// written in the processor's (little-endian) order.
template <size_t N>
class Payload {
  public:
    void word(size_t offset, int value) { put(offset, static_cast<uint32_t>(value)); }
    void half(size_t offset, int value) { put(offset, static_cast<uint16_t>(value)); }
    // A byte string of its 16-byte field: length bytes (at most 16) from bytes.
    void bytes16(size_t offset, const void *bytes, int length) {
        static_assert(N >= 16);
        if (!bytes || length <= 0 || offset + 16 > N) return;
        memcpy(bytes_ + offset, bytes, length > 16 ? 16 : static_cast<size_t>(length));
    }
    int send(int event) const { return sendAudioEventMsgQueue(event, N, bytes_); }

  private:
    template <typename T>
    void put(size_t offset, T value) {
        if (offset + sizeof value <= N) memcpy(bytes_ + offset, &value, sizeof value);
    }
    unsigned char bytes_[N] = {};
};

constexpr int kOpenEgress = 34;
constexpr int kOpenIngress = 37;
constexpr int kOpenHootNHollerEgress = 61;
constexpr int kOpenHootNHollerIngress = 63;
constexpr int kStatusLed = 255;

}  // namespace

extern "C" {

L4619_API int AUD_MT_OpenEgressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                       const int *arg6, int arg7, int arg8, int length1,
                                       int length2, const void *bytes1, const void *bytes2,
                                       int arg13, int arg14, int arg15) noexcept {
    // The value argument 6 points to goes to the block, for the audio server
    // to find there; the request carries the pointer itself (32 bits of it).
    if (arg6) setGAudioVarVal(l4619::store::kWord, offsetof(GAudioVar, egressValue), arg6);
    Payload<84> p;
    p.word(0, arg1);
    p.word(4, arg2);
    p.word(8, arg3);
    p.word(12, arg4);
    p.word(16, arg5);
    p.word(20, static_cast<int>(reinterpret_cast<uintptr_t>(arg6)));
    p.word(28, arg7);
    p.word(32, arg8);
    p.half(36, length1);
    p.half(38, length2);
    p.bytes16(40, bytes1, length1);
    p.bytes16(56, bytes2, length2);
    p.word(72, arg13);
    p.word(76, arg14);
    p.word(80, arg15);
    return p.send(kOpenEgress);
}

L4619_API int AUD_MT_OpenIngressChannel(int arg1, int arg2, int arg3, int arg4, int arg5, int arg6,
                                        int arg7, int arg8, int arg9, int arg10, int length1,
                                        int length2, const void *bytes1, const void *bytes2,
                                        int arg15, int arg16, int arg17) noexcept {
    Payload<88> p;
    p.word(0, arg1);
    p.word(4, arg2);
    p.word(8, arg3);
    p.word(12, arg4);
    p.half(16, arg5);
    p.word(20, arg6);
    p.word(24, arg7);
    p.word(28, arg8);
    p.word(32, arg9);
    p.word(36, arg10);
    p.half(40, length1);
    p.half(42, length2);
    p.bytes16(44, bytes1, length1);
    p.bytes16(60, bytes2, length2);
    p.word(76, arg15);
    p.word(80, arg16);
    p.word(84, arg17);
    return p.send(kOpenIngress);
}

L4619_API int AUD_MT_OpenHootNHollerEgressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                                  int arg6, int arg7) noexcept {
    Payload<84> p;
    p.word(0, arg1);
    p.word(4, arg2);
    p.word(12, arg3);
    p.word(16, arg4);
    p.half(24, arg6);
    p.word(28, arg5);
    p.word(32, arg7);
    return p.send(kOpenHootNHollerEgress);
}

L4619_API int AUD_MT_OpenHootNHollerIngressChannel(int arg1, int arg2, int arg3, int arg4, int arg5,
                                                   int arg6, int arg7) noexcept {
    Payload<88> p;
    p.word(0, arg1);
    p.word(4, arg2);
    p.word(12, arg5);
    p.half(16, arg6);
    p.word(20, arg3);
    p.word(24, arg4);
    p.word(28, arg7);
    return p.send(kOpenHootNHollerIngress);
}

L4619_API int LED_Set_Status_Color(int a, int b, int c, int d) noexcept {
    Payload<16> p;
    p.word(0, a);
    p.word(4, b);
    p.word(8, c);
    p.word(12, d);
    return p.send(kStatusLed);
}

}  // extern "C"
