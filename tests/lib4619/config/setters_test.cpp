// Section setters end to end: the library in this process, the configuration
// manager stand-in in another; checked through the store as the stand-in
// lays it out, the frames it journaled and what the syslog sink recorded.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using cfgtest::standin;
using testbed::read_file;

constexpr const char kFlash[] = "/etc/syslogflash.cfg";

std::string bytes_of(const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); }

std::string region_text(const std::string &name) {
    auto r = standin().region(name);
    return std::string(r.begin(), r.end());
}

class Setters : public cfgtest::StoreTest {};

TEST_F(Setters, SyslogChangeIsStoredWrittenToFlashAndAnnouncedOnce) {
    unlink(kFlash);
    SyslogSettings s;
    ASSERT_EQ(getSyslogSettings(&s), 1);
    s.traceLevel[3] = 6;
    ASSERT_EQ(setSyslogSettings(&s), 1);

    EXPECT_EQ(standin().u16("syslog", 0, 8), 6) << "module 3's level lives at record offset 8";
    EXPECT_EQ(region_text("syslog"), bytes_of(&s, sizeof s));
    EXPECT_EQ(read_file(kFlash), bytes_of(&s, sizeof s));
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pid, getpid());
    EXPECT_EQ(frames[0].type, 1);
    EXPECT_EQ(frames[0].len, 16);
    EXPECT_EQ(frames[0].payload, std::vector<uint8_t>({7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(logged("validation failed").empty());
    EXPECT_EQ(logged("libcfg send message type: 1 event: 7\n").size(), 1u);

    // The same record again: nothing validated, written, sent or logged.
    unlink(kFlash);
    restart_log();
    ASSERT_EQ(setSyslogSettings(&s), 1);
    EXPECT_FALSE(testbed::file_exists(kFlash));
    EXPECT_EQ(new_frames().size(), 1u);
    EXPECT_TRUE(new_log().empty()) << new_log().front().text;
}

TEST_F(Setters, InvalidSyslogRecordIsLoggedStoredAndAnnounced) {
    SyslogSettings s;
    ASSERT_EQ(getSyslogSettings(&s), 1);
    s.logFileSize = 5;
    s.traceLevel[0] = 9;  // bad too, but only the first failing field is told
    ASSERT_EQ(setSyslogSettings(&s), 1);

    auto lines = logged("Syslog settings validation failed: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Syslog settings validation failed: config syslog file size\n");
    EXPECT_EQ(lines[0].level(), LOG_ERR);
    EXPECT_EQ(standin().u16("syslog", 0, 130), 5);
    EXPECT_EQ(read_file(kFlash), bytes_of(&s, sizeof s));
    auto frames = new_frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].word(0), 7);
}

// Each setter: one field set out of range (at the offset the stand-in's own
// table and the settings layout give it), stored anyway, announced with the
// section's code, and its failure logged with the section's own line.
struct SetterCase {
    const char *section;        // the stand-in's region name
    size_t offset;              // of the changed 32-bit (or 16-bit) field
    bool wide;                  // int32 rather than uint16
    int32_t value;
    int code;
    const char *line;
    std::function<int(int32_t)> apply;  // read, change the field, write back
};

template <class R, class F>
std::function<int(int32_t)> change(int (*get)(R *), int (*set)(const R *), F field) {
    return [=](int32_t v) {
        auto r = std::make_unique<R>();
        if (get(r.get()) != 1) return -1;
        field(*r, v);
        return set(r.get());
    };
}

TEST_F(Setters, EverySectionAnnouncesItsCodeAndLogsItsLine) {
    const SetterCase cases[] = {
        {"zelp", 836, true, 3, 4, "ZELP settings validation failed: config zelp rmtf reference option\n",
         change(getZELPSettings, setZELPSettings, [](ZelpSettings &r, int32_t v) { r.rmtfRefOption = v; })},
        {"misc", 28, true, 4, 5, "Misc settings validation failed: config misc language choice\n",
         change(getMiscSettings, setMiscSettings, [](MiscSettings &r, int32_t v) { r.languageChoice = v; })},
        {"ui", 8, true, 3, 8, "UI settings validation failed: config ui settings access\n",
         change(getUISettings, setUISettings, [](UiSettings &r, int32_t v) { r.settingsAccess = v; })},
        {"url", 1800, true, -2, 9, "URLS settings validation failed: config url idle timeout\n",
         change(getURLSettings, setURLSettings, [](UrlSettings &r, int32_t v) { r.idleTimeout = v; })},
        {"security", 0, true, 0, 10,
         "Security settings validation failed: config sec device security mode\n",
         change(getSecuritySettings, setSecuritySettings,
                [](SecuritySettings &r, int32_t v) { r.deviceSecurityMode = v; })},
        {"usb", 0, true, 2, 13, "USB settings validation failed: config usb use static dhcp\n",
         change(getUSBSettings, setUSBSettings, [](UsbSettings &r, int32_t v) { r.useStaticIp = v; })},
        {"gmode", 14, false, 16, 25, "Global Mode settings validation failed: config gmode lcd brightness\n",
         change(getGlobalModeSettings, setGlobalModeSettings,
                [](GlobalModeSettings &r, int32_t v) { r.lcdBrightness = static_cast<uint16_t>(v); })},
        {"wavelink", 68, true, 2, 37,
         "Wavelink settings validation failed: config wavelink use alternate avalanche server err\n",
         change(getWavelinkSettings, setWavelinkSettings,
                [](WavelinkSettings &r, int32_t v) { r.useAltAvalancheServer = v; })},
        {"services", 4, true, 11, 39,
         "Phone servcies settings validation failed: config phone services pkiAuthForHttps\n",
         change(getServicesSettings, setServicesSettings,
                [](ServicesSettings &r, int32_t v) { r.pkiAuthForHttps = v; })},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.section);
        size_t frames = standin().frames().size();
        restart_log();
        ASSERT_EQ(c.apply(c.value), 1);
        int32_t stored = c.wide ? standin().i32(c.section, 0, c.offset) : standin().u16(c.section, 0, c.offset);
        EXPECT_EQ(stored, c.value);
        auto all = standin().frames();
        ASSERT_EQ(all.size(), frames + 1);
        EXPECT_EQ(all.back().type, 1);
        EXPECT_EQ(all.back().word(0), c.code);
        EXPECT_EQ(all.back().word(1), 0);
        EXPECT_EQ(logged(c.line).size(), 1u);
    }
}

TEST_F(Setters, ServicesComparisonSkipsTheIdsAndStopsAtTheCount) {
    auto s = std::make_unique<ServicesSettings>();
    restart_log();
    ASSERT_EQ(getServicesSettings(s.get()), 1);
    EXPECT_EQ(logged("getCfgData:").size(), 1u);
    EXPECT_EQ(logged("Provisioning=1").size(), 1u);
    EXPECT_EQ(logged("dump_svc_cfg: name[0]:directory").size(), 1u);

    // An id alone is no change; nor is anything beyond the count.
    strcpy(s->services[0].id, "suite-2");
    s->services[5].type = 7;
    restart_log();
    ASSERT_EQ(setServicesSettings(s.get()), 1);
    EXPECT_EQ(logged("setServicesSettings numOfServices=1,provisioning=1").size(), 1u);
    EXPECT_EQ(logged("CompareServicesData Service settings not  changed").size(), 1u);
    EXPECT_TRUE(new_frames().empty());
    auto stored = standin().region("services");
    EXPECT_STREQ(reinterpret_cast<const char *>(stored.data() + 12 + 1053), "suite-1");

    // A second service with a bad type: the entry is told, counted from 1.
    s->numOfServices = 2;
    s->services[1].type = 40;
    strcpy(s->services[1].name, "news");
    restart_log();
    ASSERT_EQ(setServicesSettings(s.get()), 1);
    EXPECT_EQ(logged("CompareServicesData").size(), 0u) << "the count differs: no entry compared";
    EXPECT_EQ(logged("Phone servcies settings changed").size(), 1u);
    EXPECT_EQ(logged("Error validating service[2]").size(), 1u);
    EXPECT_EQ(logged("Phone servcies settings validation failed: config phone services type\n").size(), 1u);
    EXPECT_EQ(standin().i32("services", 0, 8), 2);
    ASSERT_EQ(new_frames().size(), 1u);
    EXPECT_EQ(new_frames()[0].word(0), 39);

    // A changed name with the count unchanged names the stored entry.
    strcpy(s->services[0].name, "phonebook");
    restart_log();
    ASSERT_EQ(setServicesSettings(s.get()), 1);
    EXPECT_EQ(logged("CompareServicesData Service setting changed for service directory").size(), 1u);
}

TEST_F(Setters, StoredServiceCountAbove32ReadsOnlyThe32Entries) {
    // The configuration manager's record, not validated on the way in.
    standin().set("services 8 i32 1000");
    // Entry 31's name (record offset 12 + 31 * 1308 + 263) and everything
    // after it to the store's end without a NUL.
    standin().set("services 40823 fill 0x41 1045");
    auto s = std::make_unique<ServicesSettings>();
    restart_log();
    ASSERT_EQ(getServicesSettings(s.get()), 1);
    EXPECT_EQ(logged(": name[").size(), 32u);
    EXPECT_EQ(logged("dump_svc_cfg: name[31]:" + std::string(255, 'A')).size(), 1u);

    // Comparing it with itself looks at 32 entries and finds no change.
    EXPECT_EQ(CompareServicesData(s.get(), s.get()), 0);
    auto copy = std::make_unique<ServicesSettings>(*s);
    copy->services[31].type = 3;
    EXPECT_EQ(CompareServicesData(s.get(), copy.get()), 1);
    EXPECT_EQ(CompareServicesData(nullptr, copy.get()), 1);
}

TEST_F(Setters, DumpStopsAt32ServicesAndNegativeCountsDumpNone) {
    auto s = std::make_unique<ServicesSettings>();
    memset(s.get(), 0, sizeof *s);
    s->provisioning = 4;
    s->numOfServices = -3;
    restart_log();
    dump_svc_cfg(s.get());
    auto lines = new_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Provisioning=4");
    EXPECT_EQ(lines[0].level(), LOG_DEBUG);
}

}  // namespace
