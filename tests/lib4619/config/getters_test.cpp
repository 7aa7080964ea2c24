// Getters against the stand-in's store: the selected network profile and
// its change codes, the adjusted copies, the manufacturing records and
// detaching.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;

// The result is in network byte order, as the store keeps addresses, so its first byte in memory
// is the first number of the dotted text. That is why the tests can compare a single stored byte
// with 192.
uint32_t ip(const char *dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// A nonzero pattern in each byte shows up a copy of an empty profile as well, which a zeroed
// record would hide. untouched() compares against the same pattern.
NetworkProfile marked_profile() {
    NetworkProfile p;
    memset(&p, 0x5a, sizeof p);
    return p;
}

bool untouched(const NetworkProfile &p) {
    NetworkProfile m = marked_profile();
    return memcmp(&p, &m, sizeof p) == 0;
}

class Profiles : public cfgtest::StoreTest {};

// Besides the slots 0 to 3, the getter takes -1 or an index above 3 to mean the selected profile.
// The domain names tell the two apart: slot 1 has lab.example.org and slot 0 has example.org.
TEST_F(Profiles, IndexAbove3AndMinus1GiveTheSelectedProfile) {
    // The fixture selects profile 1 (static 192.0.2.20).
    for (int index : {4, -1, 1000}) {
        NetworkProfile p{};
        ASSERT_EQ(getNetworkProfile(&p, index), 1) << index;
        EXPECT_EQ(p.ipAddress, ip("192.0.2.20")) << index;
    }
    NetworkProfile p{};
    ASSERT_EQ(getSelectedNetworkProfile(&p), 1);
    EXPECT_STREQ(p.domainName, "lab.example.org");
    ASSERT_EQ(getNetworkProfile(&p, 0), 1);
    EXPECT_STREQ(p.domainName, "example.org");
}

TEST_F(Profiles, NoSelectedProfileCopiesNothing) {
    // -1 is "none"; a word outside 0..3 is treated the same rather than
    // indexing past the four profiles.
    for (const char *word : {"-1", "4", "7", "-5", "0x7fffffff"}) {
        SCOPED_TRACE(word);
        standin().set(std::string("status 44 i32 ") + word);
        NetworkProfile p = marked_profile();
        // The getter still returns 1 although it copied nothing, so a caller cannot tell from the
        // result that its record was filled. The setter, by contrast, returns 0 when no profile is
        // selected.
        EXPECT_EQ(getNetworkProfile(&p, 4), 1);
        EXPECT_TRUE(untouched(p));
        EXPECT_EQ(getSelectedNetworkProfile(&p), 1);
        EXPECT_TRUE(untouched(p));
        NetworkProfile q{};
        EXPECT_EQ(setSelectedNetworkProfile(&q), 0);
    }
    EXPECT_TRUE(new_frames().empty());
}

// Four calls that store a profile lead to three notices. Slot 1 is the selected one and gives code
// 3, slot 3 gives code 0, and a call that changes nothing sends none.
TEST_F(Profiles, ChangingTheSelectedSlotSendsCode3AnotherSlotCode0) {
    NetworkProfile p{};
    ASSERT_EQ(getNetworkProfile(&p, 1), 1);
    // The profile is read first and one member changed, because the setter takes a whole record.
    // The gateways start at offset 20 with four bytes each, so the second begins at 24.
    p.gateways[1] = ip("192.0.2.2");
    ASSERT_EQ(setNetworkProfile(&p, 1), 1);
    EXPECT_EQ(standin().region("netprofile", 1)[24], 192) << "second gateway at record offset 24";

    ASSERT_EQ(getNetworkProfile(&p, 3), 1);
    p.useStaticIp = 1;
    ASSERT_EQ(setNetworkProfile(&p, 3), 1);
    EXPECT_EQ(standin().i32("netprofile", 3, 0), 1);

    // Through the selection, and unchanged (nothing sent).
    ASSERT_EQ(getSelectedNetworkProfile(&p), 1);
    // The first call stores the new value and sends code 3; the second finds the same record in
    // the store and stays silent.
    p.modifiable = 0;
    ASSERT_EQ(setSelectedNetworkProfile(&p), 1);
    ASSERT_EQ(setSelectedNetworkProfile(&p), 1);

    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].word(0), 3);
    EXPECT_EQ(frames[1].word(0), 0);
    EXPECT_EQ(frames[2].word(0), 3);
    EXPECT_EQ(standin().i32("netprofile", 1, 8), 0);
}

TEST_F(Profiles, InvalidProfileIsLoggedAndStoredAndSlotAbove3Refused) {
    NetworkProfile p{};
    ASSERT_EQ(getNetworkProfile(&p, 2), 1);
    p.gateways[0] = ip("0.1.2.3");
    ASSERT_EQ(setNetworkProfile(&p, 2), 1);
    EXPECT_EQ(logged("Network profile settings validation failed: config network profile gateway ip\n").size(), 1u);
    EXPECT_EQ(standin().region("netprofile", 2)[21], 1);
    ASSERT_EQ(new_frames().size(), 1u);
    EXPECT_EQ(new_frames()[0].word(0), 0);

    // The setter does not share the getter's shorthand: 4 and -1 are refused instead of meaning
    // the selected profile. The frame count stays at 1, since looking at new_frames() does not use
    // the frames up.
    EXPECT_EQ(setNetworkProfile(&p, 4), 0);
    EXPECT_EQ(setNetworkProfile(&p, -1), 0);
    EXPECT_EQ(new_frames().size(), 1u);
}

class AdjustedCopies : public cfgtest::StoreTest {};

// A volume out of range is replaced by a set value, not cut to the nearest limit: a speaker volume
// of 7 becomes 3 and a dock volume of 11 becomes 5, while 6 stays as it is for the headset. The
// correction is made on each read, so the stored number and the returned one can differ.
TEST_F(AdjustedCopies, OutOfRangeVolumesAreReplacedInTheCopyOnly) {
    standin().set("gmode 248 u16 7");   // ring volume
    standin().set("gmode 268 u16 9");   // headset ring volume
    standin().set("gmode 0 u16 7");     // speaker
    standin().set("gmode 2 u16 65535"); // handset
    standin().set("gmode 4 u16 6");     // headset, in range
    standin().set("gmode 8 u16 11");    // dock speaker
    standin().set("gmode 10 u16 11");   // dock ring
    standin().set("gmode 14 u16 99");   // brightness: not a volume, kept
    GlobalModeSettings g{};
    ASSERT_EQ(getGlobalModeSettings(&g), 1);
    EXPECT_EQ(g.ringVolume, 3);
    EXPECT_EQ(g.headsetRingVolume, 2);
    EXPECT_EQ(g.speakerVolume, 3);
    EXPECT_EQ(g.handsetVolume, 3);
    EXPECT_EQ(g.headsetVolume, 6);
    EXPECT_EQ(g.dockSpeakerVolume, 5);
    EXPECT_EQ(g.dockRingVolume, 5);
    EXPECT_EQ(g.lcdBrightness, 99);
    EXPECT_EQ(standin().u16("gmode", 0, 248), 7) << "the store keeps what was written";
    EXPECT_EQ(standin().u16("gmode", 0, 10), 11);
}

TEST_F(AdjustedCopies, DhcpUsbReportsTheAddressOfItsNetworkRecord) {
    mkdir("/etc/dhcpc", 0755);
    // A record left by an earlier run would make the missing-record case below succeed, so it is
    // removed first. The result is ignored, as the file may not exist.
    unlink("/etc/dhcpc/usb0.cfg");
    UsbSettings u{};
    ASSERT_EQ(getUSBSettings(&u), 1);
    EXPECT_EQ(u.ipAddress, ip("192.0.2.100")) << "static: as stored";

    // Word 0 of the section chooses between a static address and DHCP; with 0 the getter looks for
    // the usb0 record.
    standin().set("usb 0 i32 0");
    // Clearing the record shows that the failing call below fills it afresh: it returns 0 and
    // still hands over the stored section. The values seen are not left over from the first read.
    memset(&u, 0, sizeof u);
    EXPECT_EQ(getUSBSettings(&u), 0) << "no usb0 record";
    EXPECT_EQ(u.ipAddress, ip("192.0.2.100")) << "the section as stored";
    EXPECT_EQ(u.subnetMask, ip("255.255.255.0"));

    NetworkConfigRecord rec{};
    rec.ipAddress = ip("192.0.2.77");
    rec.subnetMask = ip("255.255.0.0");
    rec.router = ip("192.0.2.254");
    // This writer reports success as 0, the other way round from the getters and setters here,
    // which return 1.
    ASSERT_EQ(writeNetworkConfig(&rec, "usb0"), 0);
    ASSERT_EQ(getUSBSettings(&u), 1);
    EXPECT_EQ(u.ipAddress, ip("192.0.2.77"));
    EXPECT_EQ(u.subnetMask, ip("255.255.0.0"));
    // The record has a router, but it is not carried into the gateways. A caller that needs the
    // router under DHCP cannot take it from this section.
    EXPECT_EQ(u.gateways[0], 0u) << "only address and mask come from the record";
    EXPECT_EQ(standin().region("usb")[4], 192);
    // Bytes 4 to 7 of the section hold the address. They still start with 192 and end with 100, so
    // the .77 from the record reached the caller's copy alone.
    EXPECT_EQ(standin().region("usb")[7], 100) << "the store keeps its own";
    unlink("/etc/dhcpc/usb0.cfg");
}

class Manufacturing : public cfgtest::StoreTest {};

// An element is handed out only if its own bit is set in the stored mask: 0x83 is 0x80, 0x02 and
// 0x01 together. The word at offset 16 has a value but no bit, so asking for 0x04 fails.
TEST_F(Manufacturing, ElementsFollowTheirMaskBits) {
    // The fixture's mask is 0x83: the 6 bytes, the word at 12 and the text.
    standin().set("mfgvar 16 u32 77");  // present, but its bit (0x04) is not set
    unsigned char out[32];
    memset(out, 0xee, sizeof out);
    EXPECT_EQ(getMfgInfoElem(0x01, out), 1);
    // The bytes start with a zero, so this needs memcmp rather than a string comparison. The
    // seventh byte is still the 0xee fill, which shows that exactly six were written.
    EXPECT_EQ(memcmp(out, "\x00\xa0\xf8\x12\x34\x56\xee", 7), 0);

    uint32_t word = 0;
    EXPECT_EQ(getMfgInfoElem(0x02, &word), 1);
    EXPECT_EQ(word, 4619u);
    EXPECT_EQ(getMfgInfoElem(0x04, &word), 0);

    memset(out, 0xee, sizeof out);
    EXPECT_EQ(getMfgInfoElem(0x80, out), 1);
    EXPECT_EQ(memcmp(out, "SN-0001\0\xee", 9), 0) << "the text with its NUL";

    // The argument must be a single known bit. 0x03 and 0x81 are refused although both of their
    // bits are set in the mask, so elements have to be fetched one at a time.
    for (int bit : {0x03, 0x81, 0x100, 0, -1, 0x40}) EXPECT_EQ(getMfgInfoElem(bit, out), 0) << bit;
}

// The text takes 20 bytes from offset 36 and is filled here to the last one. The getter keeps 19
// characters and uses the twentieth byte for the NUL, so a caller's buffer of 20 bytes is enough.
TEST_F(Manufacturing, TextWithoutItsNulIsCutTo19Characters) {
    standin().set("mfgvar 36 fill 0x5a 20");
    char out[32];
    memset(out, 0xee, sizeof out);
    EXPECT_EQ(getMfgInfoElem(0x80, out), 1);
    EXPECT_EQ(std::string(out), std::string(19, 'Z'));
    EXPECT_EQ(static_cast<unsigned char>(out[20]), 0xee) << "at most 20 bytes written";
}

TEST_F(Manufacturing, RecordsCopyWhole) {
    MfgInfo info;
    MfgVar var;
    ASSERT_EQ(getMfgInfo(&info), 1);
    ASSERT_EQ(getMfgVar(&var), 1);
    EXPECT_STREQ(info.productId, "HS4619");
    EXPECT_EQ(var.validMask, 0x83u);
    auto stored = standin().region("mfginfo");
    // The byte comparison covers the whole record, including members that no other check looks at.
    EXPECT_EQ(memcmp(stored.data(), &info, sizeof info), 0);
}

TEST_F(Manufacturing, CleanupDetachesAndTheNextAccessAttachesAgain) {
    EXPECT_EQ(cleanup(), 1);
    // A second call finds nothing attached and still returns 1, so cleanup can be repeated.
    // Getters need no call to attach again; they do it themselves.
    EXPECT_EQ(cleanup(), 1);
    MfgInfo info{};
    EXPECT_EQ(getMfgInfo(&info), 1);
    EXPECT_STREQ(info.productId, "HS4619");
    StatusInfo status{};
    EXPECT_EQ(getStatusInfo(&status), 1);
    EXPECT_EQ(status.selectedProfile, 1);
}

class NoRecord : public cfgtest::StoreTest {};

// A caller that hands over no record gets a failure, not a crash, and the
// store, the manager and the log hear nothing of it.
TEST_F(NoRecord, EveryRecordAccessorRefusesANullRecord) {
    // Wrapping each call in a function lets one loop check accessors with different record types.
    // The calls that also take a slot or an element bit get a valid one, so the refusal comes from
    // the null pointer.
    const struct {
        const char *name;
        std::function<int()> call;
    } cases[] = {
        {"getNetworkProfile", [] { return getNetworkProfile(nullptr, 1); }},
        {"getSelectedNetworkProfile", [] { return getSelectedNetworkProfile(nullptr); }},
        {"getZELPSettings", [] { return getZELPSettings(nullptr); }},
        {"getMiscSettings", [] { return getMiscSettings(nullptr); }},
        {"getSyslogSettings", [] { return getSyslogSettings(nullptr); }},
        {"getUISettings", [] { return getUISettings(nullptr); }},
        {"getURLSettings", [] { return getURLSettings(nullptr); }},
        {"getSecuritySettings", [] { return getSecuritySettings(nullptr); }},
        {"getStatusInfo", [] { return getStatusInfo(nullptr); }},
        {"getUSBSettings", [] { return getUSBSettings(nullptr); }},
        {"getGlobalModeSettings", [] { return getGlobalModeSettings(nullptr); }},
        {"getWavelinkSettings", [] { return getWavelinkSettings(nullptr); }},
        {"getServicesSettings", [] { return getServicesSettings(nullptr); }},
        {"setNetworkProfile", [] { return setNetworkProfile(nullptr, 2); }},
        {"setSelectedNetworkProfile", [] { return setSelectedNetworkProfile(nullptr); }},
        {"setZELPSettings", [] { return setZELPSettings(nullptr); }},
        {"setMiscSettings", [] { return setMiscSettings(nullptr); }},
        {"setSyslogSettings", [] { return setSyslogSettings(nullptr); }},
        {"setUISettings", [] { return setUISettings(nullptr); }},
        {"setURLSettings", [] { return setURLSettings(nullptr); }},
        {"setSecuritySettings", [] { return setSecuritySettings(nullptr); }},
        {"setUSBSettings", [] { return setUSBSettings(nullptr); }},
        {"setGlobalModeSettings", [] { return setGlobalModeSettings(nullptr); }},
        {"setWavelinkSettings", [] { return setWavelinkSettings(nullptr); }},
        {"setServicesSettings", [] { return setServicesSettings(nullptr); }},
        {"getMfgInfo", [] { return getMfgInfo(nullptr); }},
        {"getMfgVar", [] { return getMfgVar(nullptr); }},
        {"getMfgInfoElem", [] { return getMfgInfoElem(MFG_ELEM_WORD12, nullptr); }},
    };
    // The snapshot of the whole store is taken before the calls, so a setter that wrote anything
    // before it looked at its pointer would show up in the comparison afterwards.
    auto store = standin().region("store");
    for (const auto &c : cases) EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(standin().region("store"), store);
    EXPECT_TRUE(new_frames().empty());
    EXPECT_TRUE(logged("validation failed").empty());
}

}  // namespace
