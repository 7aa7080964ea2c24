// The kit's SHA-1 random generator: FIPS 186-2's general-purpose generator
// (change notice 1, Appendix 3.1, with the G function of Appendix 3.3), no
// prime q and no XSEED. Every output goes through random_output_check, which
// the program that links the kit supplies.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <new>

#include "platform/crypto/cryptoc_objects.h"
#include "platform/crypto/sha1_compress.h"

namespace cryptoc {

// B_RandomInit refuses a chooser that does not list this method.
const B_ALGORITHM_METHOD AM_SHA_RANDOM = {"AM_SHA_RANDOM"};

// Seed material gathers in collecting and becomes xkey only at the next generation. Until a first
// collection is finished, keyed is false and generation is refused.
struct ShaRandom {
    unsigned char xkey[kShaBlock]{};
    bool keyed = false;                // xkey holds a key
    EVP_MD_CTX *collecting = nullptr;  // seed material since the last generation
};

void destroy_random(ShaRandom *random) {
    if (!random) return;
    EVP_MD_CTX_free(random->collecting);
    OPENSSL_cleanse(random->xkey, sizeof random->xkey);
    delete random;
}

namespace {

// The generator's internal steps, named as the kit names them.

bool A_SHARandomDigestUpdate(ShaRandom &r, const unsigned char *in, unsigned int n) {
    // The first update after a generation opens a digest that later updates extend, so seeding in
    // several pieces equals seeding once with them joined.
    if (!r.collecting) {
        r.collecting = EVP_MD_CTX_new();
        if (!r.collecting || EVP_DigestInit_ex(r.collecting, EVP_sha1(), nullptr) != 1)
            return false;
        // What was mixed in before stays: the new collection starts from it.
        if (r.keyed && EVP_DigestUpdate(r.collecting, r.xkey, sizeof r.xkey) != 1) return false;
    }
    return n == 0 || EVP_DigestUpdate(r.collecting, in, n) == 1;
}

// Turns the collected seed into the new XKEY; with nothing collected, the current one stays. On
// failure keyed goes false, so no output comes from a half-made key until new seed arrives.
bool A_SHARandomDigestFinal(ShaRandom &r) {
    if (!r.collecting) return true;
    unsigned int n = 0;
    bool done = EVP_DigestFinal_ex(r.collecting, r.xkey, &n) == 1 && n == sizeof r.xkey;
    EVP_MD_CTX_free(r.collecting);
    r.collecting = nullptr;
    r.keyed = done;
    return done;
}

// XKEY = (1 + XKEY + x) mod 2^160, big-endian.
void next_xkey(unsigned char xkey[kShaBlock], const unsigned char x[kShaBlock]) {
    // Starting the carry at 1 adds the constant. With last bytes FF and 00 the sum is 0x100: the
    // byte becomes 00 and 1 carries to the byte before. The carry left after the first byte is
    // dropped, which is the reduction mod 2^160.
    unsigned carry = 1;
    for (int i = kShaBlock - 1; i >= 0; --i) {
        unsigned sum = xkey[i] + x[i] + carry;
        xkey[i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
    }
}

int A_GeneratePseudoRandomSHABytes(ShaRandom &r, unsigned char *out, unsigned int n) {
    // Pending seed has to go in before the keyed test, because it may be what keys the generator.
    if (!A_SHARandomDigestFinal(r)) return BE_CIPHER;
    if (!r.keyed) return BE_RANDOM_NOT_INITIALIZED;
    unsigned char x[kShaBlock];
    int status = 0;
    for (unsigned int done = 0; done < n;) {
        if (!sha1_g(r.xkey, x)) {
            status = BE_CIPHER;
            break;
        }
        // XKEY moves on before the next round, or each block would repeat the last.
        next_xkey(r.xkey, x);
        // For n = 50 the rounds take 20, 20 and 10 bytes; the rest of the last block is thrown
        // away, not kept for the next call.
        unsigned int take = n - done < kShaBlock ? n - done : kShaBlock;
        memcpy(out + done, x, take);
        done += take;
    }
    OPENSSL_cleanse(x, sizeof x);
    return status;
}

int A_SHARandomGenerateBytes(ShaRandom &r, unsigned char *out, unsigned int n) {
    int status = A_GeneratePseudoRandomSHABytes(r, out, n);
    if (status != 0) OPENSSL_cleanse(out, n);
    // The check runs after failures too and is told the status; what it returns replaces it.
    // Output it rejects is wiped below, so a caller never gets bytes along with an error.
    status = random_output_check(out, n, status);
    if (status != 0) OPENSSL_cleanse(out, n);
    return status;
}

int random_of(B_ALGORITHM_OBJ obj, ShaRandom **random) {
    if (!obj) return BE_ARGUMENT;
    if (obj->info != AI_X962Random_V0) return BE_RANDOM_OBJ;
    if (!obj->random) return BE_NOT_INITIALIZED;
    *random = obj->random;
    return 0;
}

}  // namespace

int B_RandomInit(B_ALGORITHM_OBJ random, B_ALGORITHM_CHOOSER chooser, A_SURRENDER_CTX *) {
    if (!random) return BE_ARGUMENT;
    if (random->info != AI_X962Random_V0) return BE_RANDOM_OBJ;
    if (!chooser_has(chooser, AM_SHA_RANDOM)) return BE_METHOD_NOT_IN_CHOOSER;
    auto *fresh = new (std::nothrow) ShaRandom;
    if (!fresh) return BE_ALLOC;
    // The old state goes only once the new one exists, so a failed allocation keeps the generator
    // usable. After a re-init it must be seeded again.
    destroy_random(random->random);
    random->random = fresh;
    return 0;
}

int B_RandomUpdate(B_ALGORITHM_OBJ random, const unsigned char *in, unsigned int inLen,
                   A_SURRENDER_CTX *) {
    ShaRandom *r = nullptr;
    if (int status = random_of(random, &r)) return status;
    if (!in && inLen > 0) return BE_ARGUMENT;
    return A_SHARandomDigestUpdate(*r, in, inLen) ? 0 : BE_CIPHER;
}

int B_GenerateRandomBytes(B_ALGORITHM_OBJ random, unsigned char *out, unsigned int outLen,
                          A_SURRENDER_CTX *) {
    ShaRandom *r = nullptr;
    if (int status = random_of(random, &r)) return status;
    if (!out && outLen > 0) return BE_ARGUMENT;
    return A_SHARandomGenerateBytes(*r, out, outLen);
}

}  // namespace cryptoc
