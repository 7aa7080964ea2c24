// Clearing secrets before their memory goes back: the compiler may not drop
// these stores as dead, which it may do with a plain memset before free.
#pragma once

#include <cstddef>

namespace crypto {

void cleanse(void *p, size_t n) noexcept;
// Clears the n bytes at p, then free()s p (a malloc'd buffer); NULL is ignored.
void free_secret(void *p, size_t n) noexcept;

// A fixed-size secret on the stack, cleared when it goes out of scope.
template <size_t N>
struct Secret {
    unsigned char bytes[N];
    Secret() = default;
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    ~Secret() { cleanse(bytes, N); }
    static constexpr size_t size = N;
};

// A malloc'd secret buffer of a known length, cleared and freed unless
// handed over with release().
class SecretBuffer {
  public:
    SecretBuffer() = default;
    SecretBuffer(void *p, size_t n) : p_(static_cast<unsigned char *>(p)), n_(n) {}
    SecretBuffer(const SecretBuffer &) = delete;
    SecretBuffer &operator=(const SecretBuffer &) = delete;
    ~SecretBuffer() { free_secret(p_, n_); }

    unsigned char *get() const { return p_; }
    size_t size() const { return n_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset(void *p = nullptr, size_t n = 0) {
        free_secret(p_, n_);
        p_ = static_cast<unsigned char *>(p);
        n_ = n;
    }
    unsigned char *release() {
        unsigned char *p = p_;
        p_ = nullptr;
        n_ = 0;
        return p;
    }

  private:
    unsigned char *p_ = nullptr;
    size_t n_ = 0;
};

}  // namespace crypto
