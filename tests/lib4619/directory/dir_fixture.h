// What the directory tests share: a fresh block set up as its owner sets it
// up but without the record file task (the tests take its steps), the block
// seen raw, contacts to add, the keypad chart of the handset's keys, and a
// checker that walks the records and every index and says where they
// disagree.
#pragma once

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_core.h"
#include "lib4619/directory/record_file.h"
#include "lib4619/directory/sync.h"

namespace dir_test {

using namespace l4619::directory;

inline void remove_block() {
    int shm = shmget(GDIR_KEY, 0, 0);
    if (shm >= 0) shmctl(shm, IPC_RMID, nullptr);
    int sem = semget(GDIR_KEY, 0, 0);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
}

inline void remove_files() {
    unlink(kRecordFile);
    unlink(kKeptRecordFile);
}

// The block attached without its lock, to look at and to damage.
inline DirectoryBlock *raw() {
    static DirectoryBlock *attached = nullptr;
    static int attached_id = -1;
    int id = shmget(GDIR_KEY, 0, 0);
    if (id < 0) return nullptr;
    if (id != attached_id) {
        if (attached) shmdt(attached);
        void *a = shmat(id, nullptr, 0);
        attached = a == reinterpret_cast<void *>(-1) ? nullptr : static_cast<DirectoryBlock *>(a);
        attached_id = id;
    }
    return attached;
}

// A new block with its indexes set up and nothing loaded (sync state 1):
// no task runs, no file is there.
inline DirectoryBlock *fresh_block() {
    remove_block();
    remove_files();
    end_load();
    close_record_file();
    EXPECT_EQ(kDirBlock.create(), 1);
    EXPECT_EQ(gDir_initBuffers(), 0);
    return raw();
}

// The handset restarts: a new block, the record file as it is, nothing
// loaded yet.
inline void restart() {
    remove_block();
    end_load();
    close_record_file();
    ASSERT_EQ(kDirBlock.create(), 1);
    ASSERT_EQ(gDir_initBuffers(), 0);
}

// One step of the record file task on the block: the ticks it would sleep.
inline int step() {
    HeldDirectory block;
    return block ? gDir_sync_step(block.get()) : -1;
}
// Steps until the state leaves 1 and 2 (the file is loaded), at most n.
inline void load(int n = 1000) {
    while (n-- > 0 &&
           (raw()->syncState == GDIR_SYNC_INDEXED || raw()->syncState == GDIR_SYNC_LOADING))
        step();
}
// Steps until nothing is marked and the task is back in step.
inline void write_out(int n = 2000) {
    while (n-- > 0 && (raw()->markedCount != 0 || raw()->syncState == GDIR_SYNC_WRITING)) step();
}

template <size_t N>
void put(char (&field)[N], const std::string &text) {
    memset(field, 0, N);
    memcpy(field, text.data(), std::min(text.size(), N - 1));
}

struct Contact {
    std::string first, last, nickname, company;
    std::vector<std::string> phones;  // by index, as many as given
    std::string uid;
    std::string email, street, city;
};

inline PerdirRecord record(const Contact &c) {
    PerdirRecord r;
    memset(&r, 0, sizeof r);
    put(r.firstName, c.first);
    put(r.lastName, c.last);
    put(r.nickname, c.nickname);
    put(r.company, c.company);
    for (size_t k = 0; k < c.phones.size() && k < 4; ++k) put(r.phone[k], c.phones[k]);
    put(r.uid, c.uid);
    put(r.email, c.email);
    put(r.street, c.street);
    put(r.city, c.city);
    return r;
}

inline uint32_t add(const Contact &c) {
    PerdirRecord r = record(c);
    return perdir_add_entry(&r);
}

inline PerdirRecord get(uint32_t id) {
    PerdirRecord r;
    perdir_get_info_by_item_id(id, &r);
    return r;
}

// The handset's keys: each letter in both cases and its digit on its key;
// the space, '.' and everything else on none.
inline void handset_keypad() {
    const char *keys[12] = {"0",       "1",         "abcABC2", "defDEF3",   "ghiGHI4", "jklJKL5",
                            "mnoMNO6", "pqrsPQRS7", "tuvTUV8", "wxyzWXYZ9", "*",       "#"};
    ASSERT_EQ(gDir_update_keypad_chart(keys), 0);
}

// Where the records and the indexes disagree, one line each; empty when the
// block holds together.
std::string check_indexes(DirectoryBlock *b);

inline std::string text(const char *field, size_t n) {
    return std::string(field, strnlen(field, n));
}
template <size_t N>
std::string text(const char (&field)[N]) {
    return text(field, N);
}

}  // namespace dir_test
