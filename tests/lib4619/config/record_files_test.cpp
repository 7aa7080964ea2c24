// Network record files and the syslog flash file: missing, short, invalid
// and whole files, and storing the wireless record with a static-TFTP
// profile selected.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "lib4619/config/netrecord.h"
#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;
using testbed::read_file;
using testbed::write_file;

constexpr const char kWireless[] = "/etc/dhcpc/tiwlan0.cfg";
constexpr const char kUsb[] = "/etc/dhcpc/usb0.cfg";
constexpr const char kFlash[] = "/etc/syslogflash.cfg";

uint32_t ip(const char *dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

std::string bytes_of(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

// Bytes 1, 8, 15 and so on, modulo 256. As 7 is odd, no value repeats within 256 bytes, so data
// shifted or cut in a record shows up in a comparison.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + 1);
    return s;
}

bool zero_from(const void *p, size_t from, size_t size) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = from; i < size; ++i)
        if (b[i]) return false;
    return true;
}

// Every field not set here is zero, and readSyslogConfig accepts the result. The flash file test
// spoils a single field of it to get a record that is refused.
SyslogSettings valid_syslog() {
    SyslogSettings s{};
    s.logFileSize = 50;
    s.numLogFiles = 3;
    s.traceLevel[2] = 7;
    strcpy(s.logFilePath, "/etc/preserve/messages");
    return s;
}

class RecordFiles : public cfgtest::StoreTest {
protected:
    void SetUp() override {
        cfgtest::StoreTest::SetUp();
        // Fails harmlessly if the directory is already there. The unlinks then let each test start
        // with none of the three files.
        mkdir("/etc/dhcpc", 0755);
        unlink(kWireless);
        unlink(kUsb);
        unlink(kFlash);
    }
};

TEST_F(RecordFiles, MissingShortAndWholeNetworkRecords) {
    NetworkConfigRecord rec;
    // Filled with 0xff so that zeros afterwards prove the reader cleared the record itself, even
    // though it failed.
    memset(&rec, 0xff, sizeof rec);
    EXPECT_EQ(readNetworkConfig(&rec, "usb0"), -1);
    EXPECT_TRUE(zero_from(&rec, 0, sizeof rec));
    auto missing = logged("/etc/dhcpc/usb0.cfg doesn't exist");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].level(), LOG_DEBUG);

    std::string bytes = pattern(sizeof rec);
    write_file(kWireless, bytes.substr(0, 100));
    memset(&rec, 0xff, sizeof rec);
    EXPECT_EQ(getNetworkSettings(&rec), -1);
    // A short file still fails, but its 100 bytes stay in the record and the rest is zero. Callers
    // must go by the result, not by the contents.
    EXPECT_EQ(bytes_of(&rec, 100), bytes.substr(0, 100));
    EXPECT_TRUE(zero_from(&rec, 100, sizeof rec));
    auto incomplete = logged("/etc/dhcpc/tiwlan0.cfg has incomplete data");
    ASSERT_EQ(incomplete.size(), 1u);
    EXPECT_EQ(incomplete[0].level(), LOG_ERR);

    // A longer file gives its first record.
    write_file(kWireless, bytes + "trailing");
    // The same file that getNetworkSettings read above, now by interface name. The extra eight
    // bytes are no error.
    EXPECT_EQ(readNetworkConfig(&rec, "tiwlan0"), 0);
    EXPECT_EQ(bytes_of(&rec, sizeof rec), bytes);
}

TEST_F(RecordFiles, WrittenRecordReadsBackAndFailuresAreTold) {
    NetworkConfigRecord rec{};
    rec.dhcpState = BOUND;
    rec.ipAddress = ip("192.0.2.44");
    strcpy(rec.serverName2, "tftp.example.org");
    ASSERT_EQ(writeNetworkConfig(&rec, "usb0"), 0);
    EXPECT_EQ(read_file(kUsb), bytes_of(&rec, sizeof rec));
    struct stat st;
    ASSERT_EQ(stat(kUsb, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // An interface name that makes the path too long goes nowhere.
    std::string long_name(200, 'i');
    memset(&rec, 0xff, sizeof rec);
    EXPECT_EQ(readNetworkConfig(&rec, long_name.c_str()), -1);
    // The record is cleared even when no path can be built, just as for a missing file.
    EXPECT_TRUE(zero_from(&rec, 0, sizeof rec));
    EXPECT_EQ(writeNetworkConfig(&rec, long_name.c_str()), -1);

    // rmdir only removes an empty directory, so the record written above has to go first.
    unlink(kUsb);
    rmdir("/etc/dhcpc");
    EXPECT_EQ(writeNetworkConfig(&rec, "usb0"), -1);
    EXPECT_EQ(logged("Failed to create the file=/etc/dhcpc/usb0.cfg : No such file or directory").size(), 1u);
    // Put back so that code running later finds the directory.
    mkdir("/etc/dhcpc", 0755);
}

TEST_F(RecordFiles, SyslogFlashFile) {
    SyslogSettings s;
    memset(&s, 0xff, sizeof s);
    EXPECT_EQ(readSyslogConfig(&s), -1);
    EXPECT_TRUE(zero_from(&s, 0, sizeof s));
    EXPECT_EQ(logged("/etc/syslogflash.cfg doesn't exist").size(), 1u);

    SyslogSettings valid = valid_syslog();
    // Only the first 50 bytes of the record, to make the file short.
    write_file(kFlash, bytes_of(&valid, 50));
    EXPECT_EQ(readSyslogConfig(&s), -1);
    EXPECT_EQ(logged("/etc/syslogflash.cfg has incomplete data").size(), 1u);
    EXPECT_EQ(bytes_of(&s, 50), bytes_of(&valid, 50));

    ASSERT_EQ(writeSyslogConfigToFlash(&valid), 0);
    EXPECT_EQ(read_file(kFlash), bytes_of(&valid, sizeof valid));
    EXPECT_EQ(readSyslogConfig(&s), 0);
    EXPECT_EQ(memcmp(&s, &valid, sizeof s), 0);

    // A stored record that does not validate is dropped, quietly.
    SyslogSettings bad = valid;
    bad.traceLevel[11] = 9;
    // Writing does not validate, so the bad record does reach the file. The check happens on
    // reading, which deletes the file.
    ASSERT_EQ(writeSyslogConfigToFlash(&bad), 0);
    restart_log();
    EXPECT_EQ(readSyslogConfig(&s), -1);
    EXPECT_FALSE(testbed::file_exists(kFlash));
    EXPECT_TRUE(new_log().empty());
}

TEST_F(RecordFiles, StaticTftpProfileFixesTheWirelessRecordsServers) {
    // The fixture selects profile 1, whose TFTP servers 192.0.2.5 and .6 are
    // fixed. The DHCP client found others.
    NetworkConfigRecord rec{};
    rec.dhcpState = BOUND;
    rec.statusBits = DHCP_DFLT_GWY;
    rec.ipAddress = ip("192.0.2.20");
    rec.tftpServers[0] = ip("192.0.2.9");
    rec.tftpServers[1] = ip("192.0.2.8");
    ASSERT_EQ(setNetworkSettings(&rec), 1);
    // setNetworkSettings changes the caller's record: the profile's servers replace those from
    // DHCP, and the fixed flag joins the status bits already set.
    EXPECT_EQ(rec.tftpServers[0], ip("192.0.2.5"));
    EXPECT_EQ(rec.tftpServers[1], ip("192.0.2.6"));
    EXPECT_EQ(rec.statusBits, static_cast<uint32_t>(DHCP_DFLT_GWY | DHCP_FIXED_TFTP));

    std::string file = read_file(kWireless);
    ASSERT_EQ(file.size(), 364u);
    // The two servers lie at offset 64 of the record. The length is given because the literal
    // holds zero bytes, and a string built without it would end at the first one.
    EXPECT_EQ(file.substr(64, 8), std::string("\xc0\x00\x02\x05\xc0\x00\x02\x06", 8));
    // The status bits at offset 4, low byte first: 00 10 01 00 is 0x00011000, one bit for each of
    // the two flags.
    EXPECT_EQ(file.substr(4, 4), std::string("\x00\x10\x01\x00", 4));
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, 2);
    EXPECT_EQ(frames[0].len, 16);
    EXPECT_EQ(frames[0].word(0), 11);
    EXPECT_EQ(frames[0].word(1), 0);

    // The same record again: neither written nor announced.
    restart_log();
    // The first call left the fixed servers and the flag in rec, so it now equals what was stored.
    // new_frames() still counts the first call's frame, hence one and not zero.
    ASSERT_EQ(setNetworkSettings(&rec), 1);
    EXPECT_EQ(new_frames().size(), 1u);
    EXPECT_TRUE(logged("libcfg send message").empty());
}

TEST_F(RecordFiles, WithoutAStaticTftpProfileTheRecordIsStoredAsGiven) {
    for (const char *selection : {"status 44 i32 0", "status 44 i32 -1"}) {
        SCOPED_TRACE(selection);
        standin().set(selection);
        // Makes sure the file read below was written in this pass. The second pass stores an equal
        // record, yet with the file gone it is written and announced again.
        unlink(kWireless);
        NetworkConfigRecord rec{};
        rec.dhcpState = RENEWING;
        rec.tftpServers[0] = ip("192.0.2.9");
        ASSERT_EQ(setNetworkSettings(&rec), 1);
        EXPECT_EQ(rec.tftpServers[0], ip("192.0.2.9"));
        EXPECT_EQ(rec.statusBits, 0u);
        EXPECT_EQ(read_file(kWireless), bytes_of(&rec, sizeof rec));
    }
    // One frame for each pass, as the count runs over the whole test.
    EXPECT_EQ(new_frames().size(), 2u);
}

}  // namespace
