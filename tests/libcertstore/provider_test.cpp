// The default crypto provider: its argument errors, logged with the
// argument's name; a seed item alone decides its generator's output; the
// handset mode re-seeds and the seed-item mode does not; and the PKCS #11
// variant, which finds no token on the handset.
#include <gtest/gtest.h>

#include <string>

#include "libcertstore/random_provider.h"
#include "testbed/lib/testbed.h"
#include "tests/libcertstore/kit.h"

namespace {

using namespace certtest;
using testbed::Syslog;

// Calls the provider's functions directly with bad arguments, then works through a Provider that
// opens one and holds its status, handle, function table and random object. Fixed seeds make two
// generators comparable, and preset handles show what a failed call clears. The log checks need a
// mark taken just before the call, as a second matching line fails them just as a missing one
// does.
bool logged_once(size_t mark, const std::string &needle) {
    Syslog::sync();
    return Syslog::matching(mark, needle).size() == 1;
}

TEST(Provider, RefusesBadArgumentsNamingThem) {
    cryptoc::SERVICE_FUNCS funcs{};
    SERVICE_HANDLE handle = nullptr;
    B_ALGORITHM_CHOOSER chooser = nullptr;
    B_ALGORITHM_OBJ random = nullptr;
    char info = 0;
    // One set of parameters asks for two sessions, the other for one session without its info;
    // info only supplies a pointer that is not null.
    CspPkcs11Params twoSessions{nullptr, &info, 2}, noInfo{nullptr, nullptr, 1};
    // Lambdas without captures convert to a single pointer type, so calls with different
    // signatures fit one table; each picks what it needs from the six parameters. A null handle is
    // reported as <chooser> by GetChooser but as <handle> by GetRandomObject.
    const struct {
        const char *argument;
        int (*call)(cryptoc::SERVICE_FUNCS *, SERVICE_HANDLE *, B_ALGORITHM_CHOOSER *,
                    B_ALGORITHM_OBJ *, CspPkcs11Params *, CspPkcs11Params *);
    } cases[] = {
        {"funcs", [](auto, auto h, auto, auto, auto,
                     auto) { return S_InitializeDefaultCSP(nullptr, nullptr, nullptr, h); }},
        {"handle", [](auto f, auto, auto, auto, auto,
                      auto) { return S_InitializeDefaultCSP(nullptr, nullptr, f, nullptr); }},
        {"params", [](auto f, auto h, auto, auto, auto,
                      auto) { return S_InitializeDefaultCSP2(nullptr, nullptr, f, h); }},
        {"sessionCount", [](auto f, auto h, auto, auto, auto two,
                            auto) { return S_InitializeDefaultCSP2(nullptr, two, f, h); }},
        {"pSessionInfo", [](auto f, auto h, auto, auto, auto,
                            auto none) { return S_InitializeDefaultCSP2(nullptr, none, f, h); }},
        {"chooser",
         [](auto, auto, auto c, auto, auto, auto) { return GetChooser(nullptr, nullptr, c); }},
        {"handle",
         [](auto, auto, auto, auto r, auto, auto) { return GetRandomObject(nullptr, nullptr, r); }},
        {"handle",
         [](auto, auto, auto, auto, auto, auto) { return UpdateRandom(nullptr, nullptr); }},
        {"handle", [](auto, auto, auto, auto, auto,
                      auto) { return RSA_UpdateRandomLinux(nullptr, nullptr); }},
    };
    for (const auto &c : cases) {
        // Taken anew for each row, because four of them expect the same line about <handle>.
        size_t mark = Syslog::mark();
        EXPECT_EQ(c.call(&funcs, &handle, &chooser, &random, &twoSessions, &noInfo), 0x707)
            << c.argument;
        EXPECT_TRUE(logged_once(mark, std::string("rsacsp: bad argument <") + c.argument + ">"))
            << c.argument;
        EXPECT_EQ(handle, nullptr);
    }

    // With a valid handle the null output pointer is the only thing left to refuse.
    Provider p;
    ASSERT_EQ(p.status, 0);
    size_t mark = Syslog::mark();
    EXPECT_EQ(GetRandomObject(nullptr, p.handle, nullptr), 0x707);
    EXPECT_TRUE(logged_once(mark, "rsacsp: bad argument <randomObj>"));
    EXPECT_EQ(GetChooser(nullptr, p.handle, nullptr), 0x707);
    EXPECT_EQ(Finalize(nullptr, nullptr), 0) << "a NULL handle is ignored";
    EXPECT_EQ(Finalize2(nullptr, nullptr), 0);
}

TEST(Provider, HandsTheKitItsTableAChooserAndItsRandomObject) {
    Provider p;
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.csp()->mode, CSP_MODE_HANDSET);
    EXPECT_EQ(p.funcs.Finalize, &Finalize);
    EXPECT_EQ(p.funcs.GetChooser, &GetChooser);
    EXPECT_EQ(p.funcs.GetRandomObject, &GetRandomObject);
    EXPECT_EQ(p.funcs.UpdateRandom, &UpdateRandom);
    B_ALGORITHM_CHOOSER chooser = nullptr;
    ASSERT_EQ(GetChooser(nullptr, p.handle, &chooser), 0);
    bool hasRandom = false;
    // The chooser is an array of method pointers that ends with a null entry.
    for (auto m = chooser; *m; ++m) hasRandom = hasRandom || *m == &cryptoc::AM_SHA_RANDOM;
    EXPECT_TRUE(hasRandom);
    B_ALGORITHM_OBJ random = nullptr;
    ASSERT_EQ(GetRandomObject(nullptr, p.handle, &random), 0);
    EXPECT_EQ(random, p.random());
}

TEST(Provider, ASeedItemAloneDecidesTheOutputAndIsNeverReseeded) {
    const Bytes seed = "the same seed item";
    Provider a(&seed), b(&seed);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.csp()->mode, CSP_MODE_SEED_ITEM);
    // Lengths that differ, so that nothing counts as a repeat, but take the
    // same number of 20-byte blocks, so that both generators move alike.
    Bytes fromA = take(a.random(), 21), fromB = take(b.random(), 22);
    // 21 and 22 bytes both need two blocks of 20, so each generator moves on by the same amount
    // and the first 21 bytes can be compared. The later draws of 23 and 24 also take two.
    EXPECT_EQ(fromA, fromB.substr(0, 21));
    // Only a gets the update, with b as the control: new seed material in a would make the next
    // outputs differ.
    EXPECT_EQ(UpdateRandom(nullptr, a.handle), 0);
    EXPECT_EQ(take(a.random(), 23), take(b.random(), 24).substr(0, 23))
        << "an update does nothing to a seeded generator";

    const Bytes other = "another seed item";
    Provider c(&other);
    EXPECT_NE(take(c.random(), 25).substr(0, 21), fromA);
}

TEST(Provider, ThePkcs11VariantFindsNoTokenAndLeavesNothing) {
    // Any pointer that is not null will do; with a count of 1 the arguments pass, and the failure
    // comes from the missing token.
    char sessionInfo = 1;
    CspPkcs11Params params{nullptr, &sessionInfo, 1};
    cryptoc::SERVICE_FUNCS funcs{};
    // Preset to a value that is not null, so that the check below shows the failed call reset it.
    SERVICE_HANDLE handle = reinterpret_cast<SERVICE_HANDLE>(0x1);
    EXPECT_EQ(S_InitializeDefaultCSP2(nullptr, &params, &funcs, &handle), cryptoc::BE_HARDWARE);
    EXPECT_EQ(handle, nullptr);
    // The function table is filled in although the call fails.
    EXPECT_EQ(funcs.Finalize, &Finalize2) << "the variant's table puts Finalize2 first";
}

}  // namespace
