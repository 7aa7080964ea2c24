// The layer's OpenSSL library context and the random provider that makes its
// DRBGs the kit's generators (see cryptoc_library.h).
#include "platform/crypto/cryptoc_library.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <mutex>
#include <new>

#include "platform/crypto/cryptoc_objects.h"

namespace cryptoc {

namespace {

constexpr const char kProviderName[] = "handset-random";
// kRandProperties both labels the generator in kRands and selects it in RAND_set_DRBG_type, so the
// two always agree.
constexpr const char kRandName[] = "HANDSET-SHA1-RANDOM";
constexpr const char kRandProperties[] = "provider=handset-random";
// What the SHA-1 generator's 160-bit state can honestly claim.
constexpr unsigned int kStrength = 160;
// Also keeps a length well within the unsigned int that the kit's calls take.
constexpr size_t kMaxRequest = 1 << 16;
constexpr size_t kKernelSeed = 32;

// The innermost scope on this thread, or null outside a kit operation. Being per thread, it keeps
// one thread's random object out of another's draws.
thread_local RandomScope *t_scope = nullptr;

// The layer's own generator, for what OpenSSL asks outside a kit operation
// (RSA blinding, salts). It mixes fresh kernel bytes in before every
// request, so that a process and a child it forked never share an output.
class OwnGenerator {
  public:
    ~OwnGenerator() { B_DestroyAlgorithmObject(&random_); }

    int draw(unsigned char *out, size_t n) {
        // Held from creation to output, so that no other thread uses the generator between the
        // mixing and the draw.
        std::lock_guard<std::mutex> hold(lock_);
        if (!random_) {
            if (int status = make()) return status;
        }
        unsigned char seed[kKernelSeed];
        size_t got = kernel_bytes(seed, sizeof seed);
        int status =
            got ? B_RandomUpdate(random_, seed, static_cast<unsigned int>(got), nullptr) : 0;
        // Wiped before the status is looked at, so the error path clears it too.
        OPENSSL_cleanse(seed, sizeof seed);
        if (status != 0) return status;
        return B_GenerateRandomBytes(random_, out, static_cast<unsigned int>(n), nullptr);
    }

  private:
    int make() {
        if (int status = B_CreateAlgorithmObject(&random_)) return status;
        int status = B_SetAlgorithmInfo(random_, AI_X962Random_V0, nullptr);
        if (status == 0) status = B_RandomInit(random_, FixedChooser, nullptr);
        if (status != 0) B_DestroyAlgorithmObject(&random_);
        return status;
    }

    // getrandom may return fewer bytes than asked or be interrupted by a signal, so it is called
    // until the buffer is full. Any other error stops the loop, and the count tells how much was
    // filled.
    static size_t kernel_bytes(unsigned char *buf, size_t n) {
        size_t got = 0;
        while (got < n) {
            ssize_t r = getrandom(buf + got, n - got, 0);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
        return got;
    }

    std::mutex lock_;
    B_ALGORITHM_OBJ random_ = nullptr;
};

OwnGenerator &own_generator() {
    static OwnGenerator g;
    return g;
}

// --- the random provider: each DRBG instance hands out draw()'s bytes ---

struct RandInstance {
    // rand_generate refuses until rand_instantiate has set this to ready. It is the only thing an
    // instance holds; the bytes come from draw().
    int state = EVP_RAND_STATE_UNINITIALISED;
};

void *rand_newctx(void *, void *, const OSSL_DISPATCH *) {
    return new (std::nothrow) RandInstance;
}

void rand_freectx(void *ctx) {
    delete static_cast<RandInstance *>(ctx);
}

// Takes no seed material from the caller. A strength of 128 is accepted, one of 256 is refused.
int rand_instantiate(void *ctx, unsigned int strength, int, const unsigned char *, size_t,
                     const OSSL_PARAM[]) {
    if (strength > kStrength) return 0;
    static_cast<RandInstance *>(ctx)->state = EVP_RAND_STATE_READY;
    return 1;
}

int rand_uninstantiate(void *ctx) {
    static_cast<RandInstance *>(ctx)->state = EVP_RAND_STATE_UNINITIALISED;
    return 1;
}

int rand_generate(void *ctx, unsigned char *out, size_t n, unsigned int strength, int,
                  const unsigned char *, size_t) {
    if (static_cast<RandInstance *>(ctx)->state != EVP_RAND_STATE_READY) return 0;
    if (strength > kStrength || n > kMaxRequest) return 0;
    // OpenSSL wants 1 for success where the kit's status is 0. The status itself is lost here,
    // which is why draw() also notes it in the scope.
    return draw(out, n) == 0 ? 1 : 0;
}

// The generators seed themselves; what OpenSSL would add is not needed.
int rand_reseed(void *, int, const unsigned char *, size_t, const unsigned char *, size_t) {
    return 1;
}

// Every generator behind draw() is either the thread's own or locked.
int rand_enable_locking(void *) {
    return 1;
}
int rand_lock(void *) {
    return 1;
}
void rand_unlock(void *) {}

// Must name the same parameters that rand_get_ctx_params answers.
const OSSL_PARAM *rand_gettable_ctx_params(void *, void *) {
    static const OSSL_PARAM params[] = {
        OSSL_PARAM_int(OSSL_RAND_PARAM_STATE, nullptr),
        OSSL_PARAM_uint(OSSL_RAND_PARAM_STRENGTH, nullptr),
        OSSL_PARAM_size_t(OSSL_RAND_PARAM_MAX_REQUEST, nullptr),
        OSSL_PARAM_END,
    };
    return params;
}

// Sets only what was asked for; locate gives null for the rest. OpenSSL splits long requests by
// the maximum it reads here: 100000 bytes arrive as 65536 and 34464.
int rand_get_ctx_params(void *ctx, OSSL_PARAM params[]) {
    OSSL_PARAM *p = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_STATE);
    if (p && !OSSL_PARAM_set_int(p, static_cast<RandInstance *>(ctx)->state)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_STRENGTH);
    if (p && !OSSL_PARAM_set_uint(p, kStrength)) return 0;
    p = OSSL_PARAM_locate(params, OSSL_RAND_PARAM_MAX_REQUEST);
    if (p && !OSSL_PARAM_set_size_t(p, kMaxRequest)) return 0;
    return 1;
}

// A dispatch table holds untyped function pointers, and OpenSSL casts each back to the type its
// number stands for. The compiler cannot check this, so a signature above must match OpenSSL's
// exactly.
template <typename F>
void (*fn(F f))(void) {
    return reinterpret_cast<void (*)(void)>(f);
}

const OSSL_DISPATCH kRandFunctions[] = {
    {OSSL_FUNC_RAND_NEWCTX, fn(rand_newctx)},
    {OSSL_FUNC_RAND_FREECTX, fn(rand_freectx)},
    {OSSL_FUNC_RAND_INSTANTIATE, fn(rand_instantiate)},
    {OSSL_FUNC_RAND_UNINSTANTIATE, fn(rand_uninstantiate)},
    {OSSL_FUNC_RAND_GENERATE, fn(rand_generate)},
    {OSSL_FUNC_RAND_RESEED, fn(rand_reseed)},
    {OSSL_FUNC_RAND_ENABLE_LOCKING, fn(rand_enable_locking)},
    {OSSL_FUNC_RAND_LOCK, fn(rand_lock)},
    {OSSL_FUNC_RAND_UNLOCK, fn(rand_unlock)},
    {OSSL_FUNC_RAND_GETTABLE_CTX_PARAMS, fn(rand_gettable_ctx_params)},
    {OSSL_FUNC_RAND_GET_CTX_PARAMS, fn(rand_get_ctx_params)},
    {0, nullptr},
};

const OSSL_ALGORITHM kRands[] = {
    {kRandName, kRandProperties, kRandFunctions, "the kit's SHA-1 generator"},
    {nullptr, nullptr, nullptr, nullptr},
};

// Offers random generators alone; for any other operation OpenSSL turns to the default provider.
const OSSL_ALGORITHM *provider_query(void *, int operation, int *noCache) {
    *noCache = 0;
    return operation == OSSL_OP_RAND ? kRands : nullptr;
}

void provider_teardown(void *) {}

const OSSL_DISPATCH kProviderFunctions[] = {
    {OSSL_FUNC_PROVIDER_QUERY_OPERATION, fn(provider_query)},
    {OSSL_FUNC_PROVIDER_TEARDOWN, fn(provider_teardown)},
    {0, nullptr},
};

int provider_init(const OSSL_CORE_HANDLE *, const OSSL_DISPATCH *, const OSSL_DISPATCH **out,
                  void **provctx) {
    static int context;  // the provider keeps nothing of its own
    *out = kProviderFunctions;
    *provctx = &context;
    return 1;
}

// Either fully set up or empty: if one step fails, everything is released and get() returns null,
// so no key is ever made in a context with other random bytes.
class Library {
  public:
    Library() {
        ctx_ = OSSL_LIB_CTX_new();
        if (!ctx_) return;
        // The order matters. The provider must be registered before it can be loaded, the default
        // one must be named because loading any provider stops OpenSSL from loading it by itself,
        // and the DRBG type can only be set before the context's first DRBG exists.
        if (OSSL_PROVIDER_add_builtin(ctx_, kProviderName, provider_init) &&
            (ours_ = OSSL_PROVIDER_load(ctx_, kProviderName)) &&
            (default_ = OSSL_PROVIDER_load(ctx_, "default")) &&
            RAND_set_DRBG_type(ctx_, kRandName, kRandProperties, nullptr, nullptr))
            return;
        release();
    }
    ~Library() { release(); }
    OSSL_LIB_CTX *get() const { return ctx_; }

  private:
    // Providers go before the context they were loaded into. The pointers are then cleared, so the
    // destructor can run this again after a failed constructor.
    void release() {
        if (default_) OSSL_PROVIDER_unload(default_);
        if (ours_) OSSL_PROVIDER_unload(ours_);
        OSSL_LIB_CTX_free(ctx_);
        default_ = ours_ = nullptr;
        ctx_ = nullptr;
    }
    OSSL_LIB_CTX *ctx_ = nullptr;
    OSSL_PROVIDER *ours_ = nullptr;
    OSSL_PROVIDER *default_ = nullptr;
};

}  // namespace

OSSL_LIB_CTX *library() {
    // Made after OpenSSL has set itself up, so that it goes before OpenSSL's
    // own clean-up at exit (and at an unload of the library holding it).
    static Library lib;
    // A failed set-up is not tried again: every later call returns null too.
    return lib.get();
}

RandomScope::RandomScope(B_ALGORITHM_OBJ random) : random_(random), outer_(t_scope) {
    t_scope = this;
}

// Brings back the scope that was active before, so scopes may nest. They must end in reverse order
// on the thread that made them, as local variables do.
RandomScope::~RandomScope() {
    t_scope = outer_;
}

// Where OpenSSL's requests end up, by way of rand_generate: at the random object of this thread's
// scope, or at the layer's own generator if there is none.
int draw(unsigned char *out, size_t n) {
    if (n > kMaxRequest) return BE_OUTPUT_LEN;
    RandomScope *scope = t_scope;
    if (!scope || !scope->random_) return own_generator().draw(out, n);
    int status = B_GenerateRandomBytes(scope->random_, out, static_cast<unsigned int>(n), nullptr);
    // Keeps the first failure, so that later ones do not hide the cause from B_GenerateKeyPair.
    if (status != 0 && scope->status_ == 0) scope->status_ = status;
    return status;
}

}  // namespace cryptoc
