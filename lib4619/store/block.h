// What a block module (GUI, call state, audio, utility, network utility,
// directory, device state) builds its accessors from: the block's keys and
// size in one place, the accessor family as one-line members, a guard that
// holds a block's lock for a scope, and the bounded value copy itself.
//
//   constexpr l4619::store::Block kAudio{3, 2112};
//   int getGAudioVarVal(int kind, int offset, void *dst) noexcept {
//       return kAudio.get(kind, offset, dst);
//   }
//   ...
//   l4619::store::Held<GAudioVar> held(kAudio);
//   if (!held) return -1;
//   held->field = 1;              // released when held goes out of scope
#pragma once

#include <cstddef>

#include "lib4619/store/shstruct.h"

namespace l4619::store {

// The kind argument of the value accessors; any other value is a text.
enum ValueKind : int { kByte = 1, kHalf = 2, kWord = 3 };

// Bytes a value of the kind takes; 0 for a text (its length is its own).
constexpr int kind_width(int kind) {
    return kind == kByte ? 1 : kind == kHalf ? 2 : kind == kWord ? 4 : 0;
}

// Copies one value between the size bytes of a block and a caller's buffer.
// Returns 0, or -1 (nothing copied) when offset lies outside the block or the
// value would run past its end. A text read copies up to its NUL but at most
// size - offset - 1 characters, then a NUL; a text written is cut the same
// way, so its NUL always lands inside the block.
int read_value(const unsigned char *block, int size, int kind, int offset, void *dst) noexcept;
int write_value(unsigned char *block, int size, int kind, int offset, const void *src) noexcept;

// The local copy the IntVal accessors write: kind 1 the low byte, kind 2 the
// low 16 bits, kind 3 all 32, little-endian; a text kind sees the four bytes
// followed by a NUL, so it never reads beyond the value.
struct IntImage {
    unsigned char bytes[5];
};
IntImage int_image(int value) noexcept;

// A block: its shared-memory and semaphore keys (equal for the small-key
// blocks) and its size; always one semaphore, number 0.
struct Block {
    int shm_key;
    int size;
    int sem_key;

    constexpr Block(int key, int bytes) : shm_key(key), size(bytes), sem_key(key) {}
    constexpr Block(int shm, int bytes, int sem) : shm_key(shm), size(bytes), sem_key(sem) {}

    // Creator forms: create once, or replace a stale block by a new one.
    int create() const noexcept { return init_shstruct(shm_key, size, sem_key, 1, 0); }
    int remove() const noexcept { return rm_shstruct(shm_key, size, sem_key, 1, 0); }
    int recreate() const noexcept {
        if (create() == 1) return 1;
        remove();
        return create();
    }

    // The accessor family.
    int point(void **address, int *semid) const noexcept {
        return getStructPointer(shm_key, size, sem_key, 1, 0, address, semid);
    }
    static int release(void *address, int *semid) noexcept {
        return releaseStructPointer(0, address, semid);
    }
    int get(int kind, int offset, void *dst) const noexcept {
        return getStructVal(shm_key, size, sem_key, 1, 0, kind, offset, dst);
    }
    int set(int kind, int offset, const void *src) const noexcept {
        return setStructVal(shm_key, size, sem_key, 1, 0, kind, offset, src);
    }
    int set_int(int kind, int offset, int value) const noexcept {
        IntImage image = int_image(value);
        return set(kind, offset, image.bytes);
    }
};

// Holds a block attached and locked for the life of the object, so no path
// can return still holding it. Layout is the block's record type.
template <typename Layout = unsigned char>
class Held {
public:
    explicit Held(const Block &block) noexcept {
        void *address = nullptr;
        if (block.point(&address, &semid_) == 0) data_ = static_cast<Layout *>(address);
    }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    ~Held() {
        if (data_) Block::release(data_, &semid_);
    }

    explicit operator bool() const { return data_ != nullptr; }
    Layout *get() const { return data_; }
    Layout *operator->() const { return data_; }
    Layout &operator*() const { return *data_; }

private:
    Layout *data_ = nullptr;
    int semid_ = -1;
};

}  // namespace l4619::store
