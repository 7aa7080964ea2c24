// What the call tests share: the call-state block seen raw through the
// test's own System V calls (offsets from the layout table, not the
// library's struct), the call-log files, and entries to add.
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lib4619/calls/call_state.h"
#include "testbed/lib/testbed.h"

namespace calls_test {

// Both the shared memory segment and the semaphore set are looked up under this one key.
constexpr int kKey = 2;
constexpr size_t kBlockSize = 167136;
// A list is its 20-byte header and 99 entries: 20 + 99 * 420 = 41600. Four lists from byte 44 end
// at 166444, which leaves 692 bytes of the block after them.
constexpr size_t kListBytes = 41600, kListsAt = 44, kEntryBytes = 420, kHeaderBytes = 20;
// A log file has the same 99 slots, as lines after the version text: 26 + 99 * 335 = 33191.
constexpr size_t kFileSize = 33191, kVersionLen = 26, kLineLen = 335;

inline size_t list_at(int list) {
    return kListsAt + kListBytes * static_cast<size_t>(list);
}
// Slots count from 0 and are not range-checked: entry_at(1, 2) is 41644 + 20 + 840 = 42504.
inline size_t entry_at(int list, int slot) {
    return list_at(list) + kHeaderBytes + kEntryBytes * static_cast<size_t>(slot);
}
inline size_t line_at(int slot) {
    return kVersionLen + kLineLen * static_cast<size_t>(slot);
}

const char *const kLogs[4] = {"/etc/missedcalls.log", "/etc/placedcalls.log",
                              "/etc/recvedcalls.log", "/etc/intcomcalls.log"};

// The whole segment, attached for the life of the object.
class Raw {
  public:
    // Without IPC_CREAT this finds an existing block and never makes one. shmat reports failure as
    // -1, which is folded into null so that operator bool covers both failures. Test it before
    // at() or a read, since only put() checks for itself.
    Raw() {
        int id = shmget(kKey, 0, 0);
        if (id >= 0) addr_ = static_cast<unsigned char *>(shmat(id, nullptr, 0));
        if (addr_ == reinterpret_cast<unsigned char *>(-1)) addr_ = nullptr;
    }
    ~Raw() {
        if (addr_) shmdt(addr_);
    }
    // A copy would detach the same address a second time.
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    explicit operator bool() const { return addr_ != nullptr; }
    unsigned char *at(size_t offset) { return addr_ + offset; }
    int32_t i32(size_t offset) const {
        int32_t v;
        memcpy(&v, addr_ + offset, 4);
        return v;
    }
    uint16_t u16(size_t offset) const {
        uint16_t v;
        memcpy(&v, addr_ + offset, 2);
        return v;
    }
    void put(size_t offset, const std::string &bytes) {
        if (addr_) memcpy(addr_ + offset, bytes.data(), bytes.size());
    }
    void put32(size_t offset, int32_t v) {
        put(offset, std::string(reinterpret_cast<char *>(&v), 4));
    }
    std::string bytes(size_t offset, size_t n) const {
        return std::string(reinterpret_cast<const char *>(addr_) + offset, n);
    }

  private:
    unsigned char *addr_ = nullptr;
};

inline int sem_value() {
    return semctl(semget(kKey, 1, 0), 0, GETVAL);
}

// An attached Raw keeps the old segment's memory until it detaches, so attach a new one after this
// to see the next block.
inline void remove_block() {
    int shm = shmget(kKey, 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(kKey, 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

inline void remove_logs() {
    for (const char *path : kLogs) unlink(path);
}

// A fresh block loaded from no files: every list empty, every file new.
inline void fresh_block() {
    // Block and logs go before the init call, which would otherwise find the old ones. A failed
    // assertion leaves only this helper, not the test that called it.
    remove_block();
    remove_logs();
    ASSERT_EQ(initGZELPVarStruct(), 1);
}

// N comes from the field itself. Longer text is cut to N - 1 characters, so a NUL always ends it.
template <size_t N>
void set_text(char (&field)[N], const std::string &text) {
    memset(field, 0, N);
    memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// A call as the call-processing process would add it.
inline CidEntry call(const std::string &phone, const std::string &name = "", int line = 1) {
    // Number fields differ by a prefix, so a mix-up shows: call("5551234") has s_phone "s5551234"
    // and a_phone "a5551234".
    CidEntry e;
    memset(&e, 0, sizeof e);
    e.line = line;
    set_text(e.lineDirNumber, "5001");
    set_text(e.phone, phone);
    set_text(e.s_phone, "s" + phone);
    set_text(e.name, name.empty() ? "Caller " + phone : name);
    e.callValues[0] = 1;
    e.callValues[3] = 7;
    set_text(e.cpText, "call-" + phone);
    set_text(e.l_phone, "5001");
    set_text(e.l_name, "Desk");
    set_text(e.a_phone, "a" + phone);
    set_text(e.a_name, "Alt");
    e.duration = 30;
    e.cpValue400 = 4;
    e.cpValue404 = 5;
    return e;
}

inline std::string file(const char *path) {
    return testbed::read_file(path);
}

}  // namespace calls_test
