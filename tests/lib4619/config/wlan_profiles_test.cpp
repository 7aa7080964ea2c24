// WLAN profiles and their names end to end: the library in this process,
// the configuration manager stand-in in another, the wireless library
// stand-in tracing what it is handed. Checked through the store as the
// stand-in lays it out, the notices it journaled, the driver's trace and the
// syslog sink.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib4619/config/store.h"
#include "lib4619/fips/device_key.h"
#include "testbed/common/journal_text.h"
#include "testbed/lib/wlan_stub.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;

constexpr const char kMaterial[] = HANDSET_DEVICE_KEY_FILE;

std::string bytes_of(const void *p, size_t n) {
    return std::string(static_cast<const char *>(p), n);
}
std::string bytes_of(const WlanProfile &p) {
    return bytes_of(&p, sizeof p);
}

std::string region_bytes(const std::string &name, int slot = 0) {
    auto r = standin().region(name, slot);
    return std::string(r.begin(), r.end());
}

std::string handed(const WlanProfile &p) {
    return "wlanAPI_update_profile " + testbed::text::hex(bytes_of(p));
}

// A valid profile for slot, in a mode without user credentials, whose bytes
// the library does not name carry a pattern of their own.
WlanProfile profile_for(int slot) {
    WlanProfile p;
    memset(&p, 0, sizeof p);
    memset(p.reserved292, 0xa0 + slot, sizeof p.reserved292);
    memset(p.reserved988, 0xc0 + slot, sizeof p.reserved988);
    p.number = slot;
    p.enabled = 1;
    snprintf(p.ssid, sizeof p.ssid, "net-%d", slot);
    p.minPhyRate = 2000000 + slot;
    p.surplusBandwidth = 1.0f;
    p.securityMode = 2;
    snprintf(p.passphrase, sizeof p.passphrase, "psk-of-slot-%d", slot);
    return p;
}

// The payload of a WLAN profile notice for profile number n.
std::vector<uint8_t> notice_for(int n) {
    return {2, 0, 0, 0, 1, 0, 0, 0, static_cast<uint8_t>(n), 0, 0, 0, 0, 0, 0, 0};
}

std::string cert_password() {
    char *password = nullptr;
    EXPECT_EQ(GetCertProtectPassword(&password), 0);
    std::string out = password ? password : "";
    free(password);
    return out;
}

// A text of a 64-byte field: the text, then zeros to the end.
std::string field(const std::string &text, size_t size = 64) {
    std::string out = text;
    out.resize(size, '\0');
    return out;
}

class WlanTest : public cfgtest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        wlan_.clear_trace();
    }
    // The profiles this process handed to the wireless library.
    std::vector<std::string> handed_over() { return wlan_.texts(getpid()); }
    // The payloads of the notices since the test began; each must be a
    // type-1 notice of 16 bytes.
    std::vector<std::vector<uint8_t>> notices() {
        std::vector<std::vector<uint8_t>> out;
        for (const auto &f : new_frames()) {
            EXPECT_EQ(f.type, 1);
            EXPECT_EQ(f.len, 16);
            out.push_back(f.payload);
        }
        return out;
    }

    testbed::WlanStub wlan_;
};

class Profiles : public WlanTest {};

TEST_F(Profiles, EverySlotKeepsItsProfileAndName) {
    std::vector<std::string> told;
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(slot);
        WlanProfile p = profile_for(slot);
        const WlanProfile sent = p;
        std::string name = "name-" + std::to_string(slot);
        ASSERT_EQ(setWlanProfileNew(&p, name.c_str(), slot), 1);
        EXPECT_EQ(bytes_of(p), bytes_of(sent)) << "nothing of a plain profile is changed";
        EXPECT_EQ(region_bytes("wlan", slot), bytes_of(sent));
        EXPECT_EQ(region_bytes("profile-name", slot), field(name));
        told.push_back(handed(sent));

        WlanProfile out;
        char out_name[64];
        memset(&out, 0x5a, sizeof out);
        memset(out_name, 0x5a, sizeof out_name);
        ASSERT_EQ(getWlanProfileNew(&out, out_name, slot), 1);
        EXPECT_EQ(bytes_of(out), bytes_of(sent));
        EXPECT_EQ(bytes_of(out_name, sizeof out_name), field(name));
        char only_name[64] = {};
        ASSERT_EQ(getProfileName(only_name, slot), 1);
        EXPECT_STREQ(only_name, name.c_str());
    }
    // One notice a slot, each with its profile's number; the profile and
    // its name changed together are told once.
    EXPECT_EQ(notices(), (std::vector<std::vector<uint8_t>>{notice_for(0), notice_for(1),
                                                            notice_for(2), notice_for(3)}));
    EXPECT_EQ(handed_over(), told);
    EXPECT_TRUE(logged("validation failed").empty());
}

TEST_F(Profiles, AnIndexAbove3ReadsTheSelectedProfileAndSettersRefuseIt) {
    // The fixture selects profile 1, "lab", in certificate mode.
    for (int index : {4, -1, 1000}) {
        SCOPED_TRACE(index);
        WlanProfile out{};
        char name[64] = {};
        ASSERT_EQ(getWlanProfileNew(&out, name, index), 1);
        EXPECT_EQ(out.number, 1);
        EXPECT_STREQ(out.ssid, "lab-wlan");
        EXPECT_STREQ(name, "lab");
        EXPECT_STREQ(out.password, cert_password().c_str()) << "filled in as for its own index";
        char only_name[64] = {};
        ASSERT_EQ(getProfileName(only_name, index), 1);
        EXPECT_STREQ(only_name, "lab");
    }
    WlanProfile out{};
    char name[64] = {};
    ASSERT_EQ(getSelectedWlanProfileNew(&out, name), 1);
    EXPECT_EQ(bytes_of(out), region_bytes("wlan", 1)) << "the selected read fills in nothing";
    EXPECT_STREQ(name, "lab");
    ASSERT_EQ(getSelectedWlanProfileNew(&out, nullptr), 1);

    std::string before = region_bytes("store");
    for (int index : {4, -1, 1000}) {
        WlanProfile p = profile_for(1);
        EXPECT_EQ(setWlanProfileNew(&p, "other", index), 0) << index;
        EXPECT_EQ(setProfileName("other", index), 0) << index;
    }
    EXPECT_EQ(region_bytes("store"), before);
    EXPECT_TRUE(new_frames().empty());
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(Profiles, WithNoProfileSelectedTheCallersRecordIsLeftAlone) {
    // -1 is none; a word outside 0..3 counts as none too. The marked record
    // claims certificate mode, which a read must not act on when it read
    // nothing.
    for (const char *word : {"-1", "4", "-7"}) {
        SCOPED_TRACE(word);
        standin().set(std::string("status 44 i32 ") + word);
        WlanProfile out;
        memset(&out, 0x5a, sizeof out);
        out.securityMode = WLAN_SEC_CERTIFICATE;
        out.certSource = 0;
        const WlanProfile marked = out;
        char name[64];
        memset(name, 0x5a, sizeof name);
        const std::string marked_name = bytes_of(name, sizeof name);

        EXPECT_EQ(getWlanProfileNew(&out, name, 4), 1);
        EXPECT_EQ(getProfileName(name, -1), 1);
        EXPECT_EQ(getSelectedWlanProfileNew(&out, name), 0);
        EXPECT_EQ(bytes_of(out), bytes_of(marked));
        EXPECT_EQ(bytes_of(name, sizeof name), marked_name);
    }
}

TEST_F(Profiles, OnlyAChangeIsAnnouncedAndOnlyAProfileChangeHandedOver) {
    WlanProfile p = profile_for(2);
    ASSERT_EQ(setWlanProfileNew(&p, "dock", 2), 1);
    ASSERT_EQ(notices().size(), 1u);
    ASSERT_EQ(handed_over().size(), 1u);

    // The same profile and name, and the same with a name whose bytes after
    // its NUL differ: nothing to tell.
    char padded[64];
    memset(padded, 'x', sizeof padded);
    memcpy(padded, "dock", 5);
    restart_log();
    ASSERT_EQ(setWlanProfileNew(&p, "dock", 2), 1);
    ASSERT_EQ(setWlanProfileNew(&p, padded, 2), 1);
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(handed_over().size(), 1u);
    EXPECT_TRUE(new_log().empty()) << new_log().front().text;

    // A new name alone is announced, but the driver has nothing new.
    ASSERT_EQ(setWlanProfileNew(&p, "dock-2", 2), 1);
    EXPECT_EQ(region_bytes("profile-name", 2), field("dock-2"));
    auto told = notices();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], notice_for(2));
    EXPECT_EQ(handed_over().size(), 1u);
}

TEST_F(Profiles, AnInvalidProfileIsLoggedStoredAnnouncedAndHandedOver) {
    struct Case {
        const char *text;
        void (*spoil)(WlanProfile &);
    };
    const Case cases[] = {
        {"config wlan profile min phy rate", [](WlanProfile &p) { p.minPhyRate = 999999; }},
        {"config wlan profile surplus bandwidth",
         [](WlanProfile &p) { p.surplusBandwidth = 7.9f; }},
        {"config wlan profile ssid ssid",
         [](WlanProfile &p) { memset(p.ssid, 'x', sizeof p.ssid); }},
        {"config wlan profile single ap", [](WlanProfile &p) { p.wmOption80 = 2; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        restart_log();
        wlan_.clear_trace();
        size_t told = notices().size();
        WlanProfile p = profile_for(3);
        c.spoil(p);
        ASSERT_EQ(setWlanProfileNew(&p, nullptr, 3), 1);
        auto lines = logged("WLAN profile settings validation failed: ");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text,
                  std::string("WLAN profile settings validation failed: ") + c.text + "\n");
        EXPECT_EQ(lines[0].level(), LOG_ERR);
        EXPECT_EQ(region_bytes("wlan", 3), bytes_of(p));
        auto all = notices();
        ASSERT_EQ(all.size(), told + 1);
        EXPECT_EQ(all.back(), notice_for(3));
        EXPECT_EQ(handed_over(), std::vector<std::string>{handed(p)});
    }
}

TEST_F(Profiles, NamesNeverReachPastTheirSlotOrTheCallersText) {
    // A name in a buffer of its own size: reading a byte past it would be
    // caught by the address sanitizer.
    auto exact = std::make_unique<char[]>(5);
    memcpy(exact.get(), "dock", 5);
    ASSERT_EQ(setProfileName(exact.get(), 3), 1);
    EXPECT_EQ(region_bytes("profile-name", 3), field("dock"));
    WlanProfile p = profile_for(3);
    ASSERT_EQ(setWlanProfileNew(&p, exact.get(), 2), 1);
    EXPECT_EQ(region_bytes("profile-name", 2), field("dock"));

    // Longer than a slot: cut to 63 characters and its NUL.
    std::string longer(80, 'L');
    ASSERT_EQ(setProfileName(longer.c_str(), 1), 1);
    EXPECT_EQ(region_bytes("profile-name", 1), field(std::string(63, 'L')));

    // A stored name without its NUL reaches the caller as a text.
    standin().set("profile-name[0] 0 fill 0x6e 64");
    char name[80];
    memset(name, 0x5a, sizeof name);
    ASSERT_EQ(getProfileName(name, 0), 1);
    EXPECT_EQ(bytes_of(name, 64), field(std::string(63, 'n')));
    EXPECT_EQ(name[64], 0x5a) << "64 bytes, no more";
}

// Certificate mode: the handset's own certificate-file password and paths.
class CertificateMode : public WlanTest {
  protected:
    // A certificate-mode profile for slot 2 whose password and paths hold
    // longer texts from before.
    static WlanProfile with_old_fields(int source) {
        WlanProfile p = profile_for(2);
        p.securityMode = WLAN_SEC_CERTIFICATE;
        p.certSource = source;
        snprintf(p.password, sizeof p.password, "%s",
                 "a-longer-password-typed-for-the-mode-before");
        snprintf(p.certFile, sizeof p.certFile, "%s", "/flash1/old/certificates/a-long-name.cer");
        snprintf(p.keyFile, sizeof p.keyFile, "%s", "/flash1/old/keys/a-long-key-name-too.pfx");
        return p;
    }
    // path and its NUL over the start of old, the rest of old as it was.
    static std::string over(const char *old, size_t size, const std::string &path) {
        std::string out = bytes_of(old, size);
        out.replace(0, path.size() + 1, path + '\0');
        return out;
    }
};

TEST_F(CertificateMode, EachSourceGetsItsPathsAndEveryOneThePassword) {
    struct Case {
        int source;
        const char *cert;  // null: left as it was
        const char *key;
    };
    const Case cases[] = {
        {0, "/flash0/sec/usr/certs/phone.cer", "/flash0/sec/usr/keys/phoneKey.pfx"},
        {1, "/flash0/sec/mic/certs/phone.cer", "/flash0/sec/mic/keys/phoneKey.pfx"},
        {2, "/flash0/sec/lsc0/phone.crt", "/flash0/sec/lsc0/keys/phoneKey.pfx"},
        {3, nullptr, nullptr},
    };
    const std::string password = cert_password();
    ASSERT_EQ(password.size(), 16u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        wlan_.clear_trace();
        const WlanProfile old = with_old_fields(c.source);
        WlanProfile p = old;
        ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);

        // The whole password field: nothing of the longer one stays.
        EXPECT_EQ(bytes_of(p.password, sizeof p.password), field(password));
        EXPECT_EQ(bytes_of(p.certFile, sizeof p.certFile),
                  c.cert ? over(old.certFile, sizeof old.certFile, c.cert)
                         : bytes_of(old.certFile, sizeof old.certFile));
        EXPECT_EQ(bytes_of(p.keyFile, sizeof p.keyFile),
                  c.key ? over(old.keyFile, sizeof old.keyFile, c.key)
                        : bytes_of(old.keyFile, sizeof old.keyFile));
        WlanProfile rest = p;
        memcpy(rest.password, old.password, sizeof rest.password);
        memcpy(rest.certFile, old.certFile, sizeof rest.certFile);
        memcpy(rest.keyFile, old.keyFile, sizeof rest.keyFile);
        EXPECT_EQ(bytes_of(rest), bytes_of(old)) << "nothing else changes";

        EXPECT_EQ(region_bytes("wlan", 2), bytes_of(p));
        EXPECT_EQ(handed_over(), std::vector<std::string>{handed(p)});
    }
    EXPECT_TRUE(logged("validation failed").empty());
}

TEST_F(CertificateMode, AnUnchangedProfileIsStillAnnouncedAndHandedOver) {
    WlanProfile p = with_old_fields(0);
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);
    const WlanProfile stored = p;
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);
    EXPECT_EQ(bytes_of(p), bytes_of(stored));
    EXPECT_EQ(notices(), (std::vector<std::vector<uint8_t>>(3, notice_for(2))));
    EXPECT_EQ(handed_over(), std::vector<std::string>(3, handed(stored)));
}

TEST_F(CertificateMode, AReadFillsTheCopyAndLeavesTheStoreAsItIs) {
    // Fixture profile 1: certificate mode, user-installed, nothing filled.
    const std::string stored = region_bytes("wlan", 1);
    WlanProfile out{};
    ASSERT_EQ(getWlanProfileNew(&out, nullptr, 1), 1);
    EXPECT_EQ(bytes_of(out.password, sizeof out.password), field(cert_password()));
    EXPECT_STREQ(out.certFile, "/flash0/sec/usr/certs/phone.cer");
    EXPECT_STREQ(out.keyFile, "/flash0/sec/usr/keys/phoneKey.pfx");
    EXPECT_EQ(region_bytes("wlan", 1), stored);
    EXPECT_TRUE(new_frames().empty());
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(CertificateMode, WithoutAPasswordThePasswordFieldStaysAndThePathsAreWritten) {
    // Material readable by others is refused, so no password can be built.
    ASSERT_EQ(chmod(kMaterial, 0644), 0);
    WlanProfile p = with_old_fields(1);
    const WlanProfile old = p;
    int r = setWlanProfileNew(&p, nullptr, 2);
    ASSERT_EQ(chmod(kMaterial, 0600), 0);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(bytes_of(p.password, sizeof p.password), bytes_of(old.password, sizeof old.password));
    EXPECT_STREQ(p.certFile, "/flash0/sec/mic/certs/phone.cer");
    EXPECT_STREQ(p.keyFile, "/flash0/sec/mic/keys/phoneKey.pfx");
    EXPECT_EQ(handed_over(), std::vector<std::string>{handed(p)});
}

TEST_F(CertificateMode, ASourceOutsideTheTableKeepsThePaths) {
    WlanProfile p = with_old_fields(9);
    const WlanProfile old = p;
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 2), 1);
    EXPECT_EQ(bytes_of(p.certFile, sizeof p.certFile), bytes_of(old.certFile, sizeof old.certFile));
    EXPECT_EQ(bytes_of(p.keyFile, sizeof p.keyFile), bytes_of(old.keyFile, sizeof old.keyFile));
    EXPECT_EQ(bytes_of(p.password, sizeof p.password), field(cert_password()));
    EXPECT_EQ(logged("WLAN profile settings validation failed: config wlan profile use manuf "
                     "installed cert\n")
                  .size(),
              1u);
}

// Profile 0's credentials typed at the prompt, kept outside the profile.
class Prompted : public WlanTest {
  protected:
    void SetUp() override {
        WlanTest::SetUp();
        standin().set("misc 116 i32 1");
    }
    // Profile 0 as the prompt fills it in.
    static WlanProfile typed(int mode, const char *user, const char *password) {
        WlanProfile p = profile_for(0);
        p.securityMode = mode;
        snprintf(p.userName, sizeof p.userName, "%s", user);
        snprintf(p.password, sizeof p.password, "%s", password);
        return p;
    }
};

TEST_F(Prompted, ProfileZerosCredentialsGoToThePromptedFieldsAndComeBack) {
    size_t told = 0;
    for (int mode : {WLAN_SEC_USER_A, WLAN_SEC_USER_B, WLAN_SEC_USER_C, WLAN_SEC_USER_D}) {
        SCOPED_TRACE(mode);
        wlan_.clear_trace();
        std::string password = "secret-" + std::to_string(mode);
        WlanProfile p = typed(mode, "bob", password.c_str());
        const WlanProfile sent = p;
        ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);

        WlanProfile empty = sent;
        memset(empty.userName, 0, sizeof empty.userName);
        memset(empty.password, 0, sizeof empty.password);
        EXPECT_EQ(region_bytes("wlan", 0), bytes_of(empty)) << "stored without them";
        EXPECT_EQ(region_bytes("prompt-user"), field("bob"));
        EXPECT_EQ(region_bytes("prompt-password"), field(password));
        EXPECT_EQ(bytes_of(p), bytes_of(sent)) << "the caller sees them again";
        EXPECT_EQ(handed_over(), std::vector<std::string>{handed(sent)}) << "and the driver";
        auto all = notices();
        ASSERT_EQ(all.size(), ++told);
        EXPECT_EQ(all.back(), notice_for(0));

        WlanProfile out{};
        ASSERT_EQ(getWlanProfileNew(&out, nullptr, 0), 1);
        EXPECT_EQ(bytes_of(out), bytes_of(sent));
    }
    // Through the selection profile 0 comes without them, except by
    // getSelectedWlanProfileNew.
    standin().set("status 44 i32 0");
    WlanProfile out{};
    ASSERT_EQ(getWlanProfileNew(&out, nullptr, 4), 1);
    EXPECT_STREQ(out.userName, "");
    EXPECT_STREQ(out.password, "");
    ASSERT_EQ(getSelectedWlanProfileNew(&out, nullptr), 1);
    EXPECT_STREQ(out.userName, "bob");
    EXPECT_STREQ(out.password, "secret-7");
}

TEST_F(Prompted, ANewCredentialAloneUpdatesTheDriverWithoutANotice) {
    WlanProfile p = typed(WLAN_SEC_USER_B, "carol", "a-long-password-typed-first");
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);
    ASSERT_EQ(notices().size(), 1u);
    wlan_.clear_trace();

    // The profile as stored is the same: only the prompted field changes,
    // whole, so nothing of the longer password stays behind it.
    p = typed(WLAN_SEC_USER_B, "carol", "short");
    const WlanProfile sent = p;
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);
    EXPECT_EQ(region_bytes("prompt-password"), field("short"));
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(handed_over(), std::vector<std::string>{handed(sent)});

    // Nothing new at all: nothing sent. A credential whose bytes differ only
    // after its NUL is nothing new.
    wlan_.clear_trace();
    memset(p.password + 6, 'z', sizeof p.password - 6);
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);
    EXPECT_EQ(region_bytes("prompt-password"), field("short"));
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(Prompted, AnInvalidCredentialIsRefusedAndLogged) {
    WlanProfile p = typed(WLAN_SEC_USER_C, "dave", "first");
    ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);
    wlan_.clear_trace();

    struct Case {
        const char *user;
        bool long_password;  // 64 characters, no NUL in the field
        const char *user_after;
        const char *password_after;
        bool handed;  // only a field that was stored is news for the driver
        std::vector<std::string> lines;
    };
    const std::string bad_user =
        "WLAN prompt credential validation failed: config wlan prompt username\n";
    const std::string bad_password =
        "WLAN prompt credential validation failed: config wlan prompt password\n";
    const Case cases[] = {
        {"da\tve", false, "dave", "second", true, {bad_user}},
        {"erin", true, "erin", "second", true, {bad_password}},
        {"fr\x7f"
         "ed",
         true,
         "erin",
         "second",
         false,
         {bad_user, bad_password}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user);
        restart_log();
        wlan_.clear_trace();
        p = typed(WLAN_SEC_USER_C, c.user, "second");
        if (c.long_password) memset(p.password, 'p', sizeof p.password);
        ASSERT_EQ(setWlanProfileNew(&p, nullptr, 0), 1);
        std::vector<std::string> lines;
        for (const auto &e : logged("WLAN prompt credential")) {
            EXPECT_EQ(e.level(), LOG_ERR);
            lines.push_back(e.text);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(region_bytes("prompt-user"), field(c.user_after));
        EXPECT_EQ(region_bytes("prompt-password"), field(c.password_after));
        EXPECT_STREQ(p.userName, c.user_after) << "the caller gets what is stored";
        EXPECT_STREQ(p.password, c.password_after);
        EXPECT_EQ(handed_over().size(), c.handed ? 1u : 0u);
    }
    EXPECT_EQ(notices().size(), 1u) << "the profile itself never changed";
}

TEST_F(Prompted, OtherSlotsModesAndTheFlagOffKeepCredentialsInTheProfile) {
    struct Case {
        const char *what;
        const char *flag;
        int slot;
        int mode;
    };
    const Case cases[] = {{"profile 1", "1", 1, WLAN_SEC_USER_B},
                          {"a mode without a user name", "1", 0, 2},
                          {"the flag off", "0", 0, WLAN_SEC_USER_B}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        standin().set(std::string("misc 116 i32 ") + c.flag);
        WlanProfile p = typed(c.mode, "frank", "kept-here");
        p.number = c.slot;
        const WlanProfile sent = p;
        ASSERT_EQ(setWlanProfileNew(&p, nullptr, c.slot), 1);
        EXPECT_EQ(region_bytes("wlan", c.slot), bytes_of(sent));
        EXPECT_EQ(bytes_of(p), bytes_of(sent));
        EXPECT_EQ(region_bytes("prompt-user"), field(""));
        EXPECT_EQ(region_bytes("prompt-password"), field(""));
    }
}

}  // namespace
