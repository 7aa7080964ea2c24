// What the call-processing bridge's tests share: the peers for the whole
// binary (call processing and the audio server reading their FIFOs, the
// event manager, the Java VM, the configuration manager), a registered
// handset, and the frames as the peers read them, byte for byte, built here
// from the message layouts rather than the library's structs.
#pragma once

#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/calls/call_state.h"
#include "testbed/lib/audio_standin.h"
#include "testbed/lib/callproc.h"
#include "tests/lib4619/config/standin.h"
#include "tests/lib4619/gui/logged.h"
#include "tests/lib4619/java/jvm_fixture.h"

namespace cpbridge {

inline std::string le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A frame of words (the first given, the rest zero up to count) whose type
// is its first word.
inline std::string frame(uint32_t word0, const std::string &rest = "", size_t count = 21) {
    std::string payload = le32(word0) + rest;
    payload.resize(4 * count, '\0');
    return le32(word0) + le32(static_cast<uint32_t>(count)) + payload;
}

// Word 0 of a GUI event, as call processing reads it.
inline uint32_t gui_event(uint32_t code, uint32_t parameter) {
    return 9u | code << 16 | parameter << 24;
}

inline testbed::Callproc &callproc() {
    static auto c = std::make_unique<testbed::Callproc>();
    return *c;
}
inline testbed::AudioStandin &audio() {
    static auto a = std::make_unique<testbed::AudioStandin>();
    return *a;
}

// The frames call processing has read since mark, once everything sent
// before the call has arrived.
inline std::vector<std::string> call_frames(size_t mark) {
    callproc().sync();
    std::vector<std::string> out;
    for (const auto &f : callproc().frames(mark)) out.push_back(f.bytes);
    return out;
}
inline std::vector<std::string> audio_frames(size_t mark) {
    audio().sync();
    std::vector<std::string> out;
    for (const auto &e : audio().events(mark)) out.push_back(e.bytes);
    return out;
}

// Every test starts with a registered handset and every peer up; the Java
// bridge's fixture brings the VM and the event manager.
class BridgeTest : public jvmtest::BridgeTest {
  protected:
    void SetUp() override {
        jvmtest::BridgeTest::SetUp();
        ASSERT_EQ(initGZELPVarStruct(), 1);
        ASSERT_EQ(SIG3_setRegisterOk(1), 0);
        calls_ = callproc().mark();
        audio_ = audio().mark();
    }
    std::vector<std::string> sent() { return call_frames(calls_); }
    std::vector<std::string> audio_sent() { return audio_frames(audio_); }

    size_t calls_ = 0, audio_ = 0;
};

}  // namespace cpbridge
