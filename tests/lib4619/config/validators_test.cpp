// The validators: which field each reports first, and the check rules they
// are built from, including texts that lack their NUL.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib4619/config/validators.h"

namespace {

// The result is in network byte order, as inet_pton stores it and as the records' address fields
// are filled here. The return value of inet_pton is not checked, so callers must pass a
// well-formed dotted address.
uint32_t ip(const char *dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

template <size_t N>
void put(char (&field)[N], const std::string &text) {
    // A text of exactly N characters is allowed and leaves the field without a NUL; a shorter one
    // is ended by the zero fill below. Taking the array by reference gives N its real size, so a
    // text that is too long stops here before anything is copied.
    ASSERT_LE(text.size(), N);
    memset(field, 0, N);
    memcpy(field, text.data(), text.size());
}

// One case: what to break in a valid record, and the text the validator
// must report (nullptr: still valid).
template <class R>
struct Case {
    const char *what;
    std::function<void(R &)> change;
    const char *reported;
};

// Runs every case on a fresh copy of the valid record; heap copies of the
// exact size let the sanitizer catch a read past the record.
template <class R>
void check_cases(const R &valid, int (*validate)(const R *), const std::vector<Case<R>> &cases) {
    // Each case changes a valid record, so a failure can be put down to that change. Were the base
    // already invalid, its own error could hide the one under test, which is why the function
    // returns here.
    ASSERT_EQ(validate(&valid), 1) << "the base record must be valid";
    for (const auto &c : cases) {
        // A new copy for every case keeps one change from reaching the next, so the cases can be
        // reordered or removed freely.
        auto r = std::make_unique<R>(valid);
        c.change(*r);
        // Cleared so that a number left by the case before cannot pass for this one's. Index 0 is
        // "config success", which no case expects as its failure.
        cfg_errno = 0;
        int ok = validate(r.get());
        if (c.reported) {
            EXPECT_EQ(ok, 0) << c.what;
            // The text is compared rather than the index, so a case stays readable and also fails
            // if the table's entries shift against the numbers the validators set.
            EXPECT_STREQ(cfg_errs[cfg_errno], c.reported) << c.what;
        } else {
            EXPECT_EQ(ok, 1) << c.what << " reported " << cfg_errs[cfg_errno];
        }
    }
}

TEST(CheckRules, TextIsBoundedAndPrintable) {
    struct {
        const char *text;
        int max;
        int expected;
    } cases[] = {
        {"", 5, 1},           {"hello", 5, 1},     {"hello!", 5, 0},  {"a b~", 4, 1},
        {"tab\there", 20, 0}, {"del\x7f", 20, 0},  {"hi\xc3\xa9", 20, 0},
    };
    // The bound counts characters without the NUL: "hello" fits 5 and "hello!" does not. Printable
    // means plain ASCII here: '~' (0x7e) passes, while a tab, 0x7f and the two bytes of a UTF-8
    // letter fail. The strings with bad characters have a bound of 20, so length cannot be what
    // fails them.
    for (const auto &c : cases)
        EXPECT_EQ(validate_string(c.text, c.max), c.expected) << '"' << c.text << "\" max " << c.max;
}

TEST(CheckRules, TextWithoutItsNulFailsWithoutReadingPastItsRoom) {
    // Exactly 8 bytes on the heap, all filled, so that a search for the NUL going on to the bound
    // of 20 would leave the allocation and be caught by the sanitizer.
    auto field = std::make_unique<char[]>(8);
    memset(field.get(), 'a', 8);
    // Room 8 but a bound of 20: the NUL is looked for in the 8 bytes only.
    EXPECT_EQ(validate_string_within(field.get(), 20, 8), 0);
    // The NUL in the last byte makes a text of 7 characters, which passes the bound of 20 and then
    // fails the bound of 6 although it is properly ended.
    field[7] = '\0';
    EXPECT_EQ(validate_string_within(field.get(), 20, 8), 1);
    EXPECT_EQ(validate_string_within(field.get(), 6, 8), 0) << "7 characters, at most 6";
}

TEST(CheckRules, AddressesRangesFlagsAndUrls) {
    // Zero passes as an address that is not set, which is what lets zeroed address fields pass in
    // the records below.
    EXPECT_EQ(validate_ip(0), 1);
    // 254 stands in the last octet. On a little-endian machine that is the top byte of the stored
    // word, so a check that took the wrong end for the first octet would see 254 and refuse a good
    // address.
    EXPECT_EQ(validate_ip(ip("10.0.0.254")), 1);
    EXPECT_EQ(validate_ip(ip("223.255.255.255")), 1);
    // A first octet of 0 is refused unless the whole address is zero.
    EXPECT_EQ(validate_ip(ip("0.1.2.3")), 0);
    // 223 is accepted as first octet above and 224, where multicast begins, is refused, so the two
    // lines fix the upper limit from both sides.
    EXPECT_EQ(validate_ip(ip("224.0.0.1")), 0);

    // The bounds belong to the range: -1 passes with a minimum of -1, and 4 fails with a maximum
    // of 3.
    EXPECT_EQ(validate_int(-1, -1, 3), 1);
    EXPECT_EQ(validate_int(4, -1, 3), 0);
    EXPECT_EQ(validate_boolean(1), 1);
    EXPECT_EQ(validate_boolean(2), 0);
    // The cast turns -1 into the largest unsigned value. A flag has to be 0 or 1, so being
    // non-zero is not enough.
    EXPECT_EQ(validate_boolean(static_cast<unsigned>(-1)), 0);

    EXPECT_EQ(validate_url("", 256), 1);
    EXPECT_EQ(validate_url("http://192.0.2.1/x", 256), 1);
    EXPECT_EQ(validate_url("HTTP://192.0.2.1/x", 256), 0);
    EXPECT_EQ(validate_url("https://192.0.2.1/x", 256), 0);
    EXPECT_EQ(validate_url(" http://x", 256), 0);
}

TEST(ConfigTexts, TableHasEveryFieldInOrder) {
    // The table is used by index, so with 171 entries the last one is 170. Checking the first, one
    // in the middle and the last shows an entry that was added or lost between them.
    EXPECT_EQ(CFG_ERRS_COUNT, 171u);
    EXPECT_STREQ(cfg_errs[0], "config success");
    // The spelling is part of what is checked. The validator cases compare whole texts, so
    // correcting a word in the table means changing the matching case as well.
    EXPECT_STREQ(cfg_errs[75], "config zelo send key action");
    EXPECT_STREQ(cfg_errs[170], "config phone services id");
}

// Only the first failure is reported, so the cases that break two fields fix the order of the
// checks: the greeting comes before the language, and mwi before vqn.
TEST(Validators, Misc) {
    MiscSettings v{};
    put(v.greetingMsg, "Welcome");
    // The greeting passes with 14 characters and fails with 15, and the language passes at 3 and
    // fails at 4. The last case puts -7 and 9 into two words that the validator leaves alone; a
    // check added for either of them has to change that case too.
    check_cases<MiscSettings>(v, validate_misc_settings, {
        {"14-character greeting", [](auto &r) { put(r.greetingMsg, std::string(14, 'g')); }, nullptr},
        {"15-character greeting and a bad language",
         [](auto &r) { memset(r.greetingMsg, 'g', 15); r.languageChoice = 9; },
         "config misc greeting msg"},
        {"10-character welcome", [](auto &r) { memset(r.welcomeMsg, 'w', 10); r.languageChoice = 1; },
         "config misc welcome msg"},
        {"password with a newline", [](auto &r) { put(r.adminPassword, "pa\nss"); },
         "config misc admin password"},
        {"mwi 2 before vqn 2", [](auto &r) { r.mwiEnabled = 2; r.vqnEnabled = 2; },
         "config misc mwi enabled"},
        {"vqn -1", [](auto &r) { r.vqnEnabled = -1; }, "config misc vqn enabled"},
        {"network led 2", [](auto &r) { r.networkLedEnabled = 2; }, "config misc network led enabled"},
        {"prompt mode 5", [](auto &r) { r.promptMode = 5; }, "config misc prompt mode"},
        {"language 4", [](auto &r) { r.languageChoice = 4; }, "config misc language choice"},
        {"language 3", [](auto &r) { r.languageChoice = 3; }, nullptr},
        {"unchecked words", [](auto &r) { r.reserved112 = -7; r.promptedCredentials = 9; }, nullptr},
    });
}

// The bad addresses sit at different places in their arrays, gateway 1 and 4, tftp server 1 and
// dns server 7, so a loop that stops early or looks at the first element alone fails a case.
TEST(Validators, NetworkProfile) {
    NetworkProfile v{};
    v.ipAddress = ip("192.0.2.20");
    check_cases<NetworkProfile>(v, validate_network_profile, {
        {"static 2", [](auto &r) { r.useStaticIp = 2; }, "config network profile use static dhcp"},
        {"static tftp 2", [](auto &r) { r.useStaticTftp = 2; }, "config network profile use static tftp"},
        {"modifiable 2", [](auto &r) { r.modifiable = 2; }, "config network profile modifiable"},
        {"address 0.0.0.1", [](auto &r) { r.ipAddress = ip("0.0.0.1"); }, "config network profile ip"},
        {"gateway 10.0.0.254", [](auto &r) { r.gateways[0] = ip("10.0.0.254"); }, nullptr},
        {"gateway 0", [](auto &r) { r.gateways[2] = 0; }, nullptr},
        {"gateway 0.1.2.3", [](auto &r) { r.gateways[4] = ip("0.1.2.3"); },
         "config network profile gateway ip"},
        {"gateway 224.0.0.1", [](auto &r) { r.gateways[1] = ip("224.0.0.1"); },
         "config network profile gateway ip"},
        {"second tftp 240.0.0.1", [](auto &r) { r.tftpServers[1] = ip("240.0.0.1"); },
         "config network profile tftp ip"},
        {"eighth dns 255.1.1.1", [](auto &r) { r.dnsServers[7] = ip("255.1.1.1"); },
         "config network profile dns ip"},
        {"any subnet mask", [](auto &r) { r.subnetMask = ip("255.0.255.7"); }, nullptr},
        {"domain without its NUL", [](auto &r) { memset(r.domainName, 'd', 64); },
         "config network profile domain name"},
    });
}

TEST(Validators, Usb) {
    // Nothing needs filling in: zero flags mean off and zero addresses mean not set, so the zeroed
    // record is valid as it stands.
    UsbSettings v{};
    // The gateway and dns cases use the fifth and fourth elements, so the addresses behind the
    // first are covered too.
    check_cases<UsbSettings>(v, validate_usb_settings, {
        {"static 3", [](auto &r) { r.useStaticIp = 3; }, "config usb use static dhcp"},
        {"address 230.1.1.1", [](auto &r) { r.ipAddress = ip("230.1.1.1"); }, "config usb ip"},
        {"fifth gateway 0.0.0.9", [](auto &r) { r.gateways[4] = ip("0.0.0.9"); }, "config usb gateway ip"},
        {"dns 225.0.0.1", [](auto &r) { r.dnsServers[3] = ip("225.0.0.1"); }, "config usb dns ip"},
    });
}

// Each limit is tried with a value just past it or well outside, and the limits differ by field: 7
// is refused for the speaker volume, but it takes 11 to be refused for the dock speaker.
TEST(Validators, GlobalMode) {
    GlobalModeSettings v{};
    // The headset ring volume is reported with the same text as the ring volume, so the message
    // does not tell the two apart. The case that also sets alert pattern 5 shows that this check
    // comes before the alert pattern. The Bluetooth volume is not checked, and 99 passes.
    check_cases<GlobalModeSettings>(v, validate_gmode_settings, {
        {"speaker 7", [](auto &r) { r.speakerVolume = 7; }, "config gmode speaker volume"},
        {"handset 7", [](auto &r) { r.handsetVolume = 7; }, "config gmode handset volume"},
        {"headset 65535", [](auto &r) { r.headsetVolume = 65535; }, "config gmode headset volume"},
        {"bluetooth any", [](auto &r) { r.btHeadsetVolume = 99; }, nullptr},
        {"dock speaker 11", [](auto &r) { r.dockSpeakerVolume = 11; }, "config gmode doc speaker volume"},
        {"dock ring 11", [](auto &r) { r.dockRingVolume = 11; }, "config gmode doc ring volume"},
        {"brightness 16", [](auto &r) { r.lcdBrightness = 16; }, "config gmode lcd brightness"},
        {"screen saver 121", [](auto &r) { r.screenSaverTimeout = 121; },
         "config gmode screen saver timeout"},
        {"keypad lock 121", [](auto &r) { r.keypadLockTimeout = 121; },
         "config gmode auto keypadpad lock timeout"},
        {"any key 2", [](auto &r) { r.anyKeyAnswer = 2; }, "config gmode any key answer"},
        {"seventh ring type of 32", [](auto &r) { memset(r.ringTypes[6], 'r', 32); },
         "config gmode ring type"},
        {"ring volume 7", [](auto &r) { r.ringVolume = 7; }, "config gmode ring volume"},
        {"headset ring volume 7 before alert 5",
         [](auto &r) { r.headsetRingVolume = 7; r.alertPattern = 5; }, "config gmode ring volume"},
        {"alert 5", [](auto &r) { r.alertPattern = 5; }, "config gmode alert pattern"},
        {"vibrate 2", [](auto &r) { r.vibrateMode = 2; }, "config gmode vibrate mode"},
        {"silent 2", [](auto &r) { r.silentMode = 2; }, "config gmode silent mode"},
        {"led off 2", [](auto &r) { r.ledIndicatorOff = 2; }, "config gmode LED indicator off"},
        {"mode setting 3", [](auto &r) { r.modeSetting = 3; }, "config mode name"},
    });
}

TEST(Validators, Syslog) {
    SyslogSettings v{};
    // A zeroed syslog record is not valid: a file size of 0 and a file count of 0 are both
    // refused. These values must stay in range, or every case below would stop at the base record.
    v.logFileSize = 100;
    v.numLogFiles = 2;
    put(v.logFilePath, "/var/log/messages");
    // The size is refused at 9 and at 201. Paths are held to certain places: the log file, its
    // rotated copy and the preserved one pass, and "/tmp/messages" does not. Trace levels are
    // checked for each module, 7 passing for module 0 and 9 failing for module 19, while the debug
    // timer may hold any bytes.
    check_cases<SyslogSettings>(v, validate_syslog_settings, {
        {"file size 9", [](auto &r) { r.logFileSize = 9; }, "config syslog file size"},
        {"file size 201", [](auto &r) { r.logFileSize = 201; }, "config syslog file size"},
        {"no log files", [](auto &r) { r.numLogFiles = 0; }, "config syslog num files"},
        {"destination 5", [](auto &r) { r.logDestination = 5; }, "config syslog destination"},
        {"remote 224.1.1.1", [](auto &r) { r.remoteServer = ip("224.1.1.1"); }, "config syslog remote addr"},
        {"kernel level 8", [](auto &r) { r.kernelLogLevel = 8; }, "config syslog kernel level"},
        {"console level 8", [](auto &r) { r.kernelConsoleLogLevel = 8; },
         "config syslog kernel console level"},
        {"module 19 at 9", [](auto &r) { r.traceLevel[19] = 9; }, "config syslog network svc level"},
        {"module 0 at 7", [](auto &r) { r.traceLevel[0] = 7; }, nullptr},
        {"rotated file", [](auto &r) { put(r.logFilePath, "/var/log/messages.1"); }, nullptr},
        {"preserved file", [](auto &r) { put(r.logFilePath, "/etc/preserve/messages"); }, nullptr},
        {"/tmp/messages", [](auto &r) { put(r.logFilePath, "/tmp/messages"); }, "config syslog file path"},
        {"debug timer any", [](auto &r) { memset(r.debugTimer, 0xff, 4); }, nullptr},
    });
}

TEST(Validators, Zelp) {
    ZelpSettings v{};
    // Despite its name this field is not a 0 or 1 flag: 1 is refused, and 2 and 3 pass. The base
    // record therefore needs a value set here.
    v.logBlfEnabled = 2;
    // Two pairs fix the order: the g722 advertisement is checked before the line selection, and
    // that before the blf setting. The scanner setting and the scanner commands share one text, so
    // either can be behind that message. The dscp values -1, 256 and 300 are all refused. Expected
    // texts keep the table's own spelling and capitals, because the comparison is exact.
    check_cases<ZelpSettings>(v, validate_zelp_settings, {
        {"fifth server name of 128", [](auto &r) { memset(r.serverNames[4], 's', 128); },
         "config zelp telvane name"},
        {"server address 0.9.9.9", [](auto &r) { r.serverAddrs[3] = ip("0.9.9.9"); },
         "config zelp telvane ip"},
        {"rmtf name with a tab", [](auto &r) { put(r.rmtfRefName, "a\tb"); },
         "config zelp rmtf reference name"},
        {"rmtf address 250.0.0.1", [](auto &r) { r.rmtfRefAddr = ip("250.0.0.1"); },
         "config zelp rmtf reference ip"},
        {"rmtf option 3", [](auto &r) { r.rmtfRefOption = 3; }, "config zelp rmtf reference option"},
        {"mlpp indication of 64", [](auto &r) { memset(r.mlppIndicationStatus, 'm', 64); },
         "config zelp mlpp indication satus"},
        {"preemption of 64", [](auto &r) { memset(r.mlppPreemption, 'p', 64); }, "config zelp preemption"},
        {"dscp call control 256", [](auto &r) { r.dscpCallControl = 256; },
         "config zelp dscp for zq2 device"},
        {"dscp config -1", [](auto &r) { r.dscpPhoneConfig = -1; },
         "config zelp dscp for zelp phone config"},
        {"dscp services 300", [](auto &r) { r.dscpPhoneServices = 300; },
         "config zelp dscp for zelp phone services"},
        {"load information of 64", [](auto &r) { memset(r.loadInformation, 'l', 64); },
         "config zelp load information"},
        {"garp 2", [](auto &r) { r.garpEnabled = 2; }, "config zelp g enabled garp"},
        {"g722 advertised 2 before auto select 2",
         [](auto &r) { r.advertiseG722 = 2; r.autoSelectLine = 2; }, "config zelp advertise g722 codec"},
        {"auto select 2 before blf 0", [](auto &r) { r.autoSelectLine = 2; r.logBlfEnabled = 0; },
         "config zelp auto select line"},
        {"blf 1", [](auto &r) { r.logBlfEnabled = 1; }, "config zelp log blf enabled"},
        {"blf 3", [](auto &r) { r.logBlfEnabled = 3; }, nullptr},
        {"web access 3", [](auto &r) { r.webAccess = 3; }, "config zelp web access"},
        {"phonebook 4", [](auto &r) { r.phonebookWebAccess = 4; }, "config zelp phonebook web access"},
        {"send key 2", [](auto &r) { r.sendKeyAction = 2; }, "config zelo send key action"},
        {"password tag 2", [](auto &r) { r.adminPasswordTagExists = 2; },
         "config zelp admin password tag exists"},
        {"revert 3", [](auto &r) { r.revertPriority = 3; }, "config zelp revert priority"},
        {"thumb button of 64", [](auto &r) { memset(r.thumbButton1, 't', 64); }, "config zelp thumb button1"},
        {"app timer 6", [](auto &r) { r.appButtonTimer = 6; }, "config zelp app button timer"},
        {"app priority 3", [](auto &r) { r.appPriority = 3; }, "config zelp app priority"},
        {"out of range 5", [](auto &r) { r.outOfRangeAlert = 5; }, "config zelp out of range alert"},
        {"power off 2", [](auto &r) { r.powerOffWhenCharging = 2; }, "Config zelp poweroff when charging"},
        {"g722 support 3", [](auto &r) { r.g722Support = 3; }, "Config zelp g722 codec support"},
        {"bar code 2", [](auto &r) { r.barCodeSymbologyGroup = 2; }, "config zelp bar code symbology group"},
        {"scanner setting 2", [](auto &r) { r.scannerSetting = 2; }, "config zelp scanner commands"},
        {"scanner commands of 2048", [](auto &r) { memset(r.scannerCommands, 'c', 2048); },
         "config zelp scanner commands"},
        {"last setting 9", [](auto &r) { r.extraSetting = 9; }, "config zelp file system verification"},
    });
}

// The text cases fill a field with one character more than it may hold. The language code shows
// both sides of its limit: "en-US" with 5 characters passes, and 6 characters fail.
TEST(Validators, Ui) {
    UiSettings v{};
    // The byte 0x80 in the character set name is refused because it lies outside printable ASCII.
    // The lock case uses profile 3, so the check has to go through the array and not stop at its
    // first element.
    check_cases<UiSettings>(v, validate_ui_settings, {
        {"backlight 2", [](auto &r) { r.backlightOn = 2; }, "config ui backlight on"},
        {"access 3", [](auto &r) { r.settingsAccess = 3; }, "config ui settings access"},
        {"speaker 2", [](auto &r) { r.speakerDisabled = 2; }, "config ui disable speaker"},
        {"speaker and headset 2", [](auto &r) { r.speakerHeadsetDisabled = 2; },
         "config ui disable speaker and headset"},
        {"locale name of 33", [](auto &r) { memset(r.userLocaleName, 'n', 33); },
         "config ui user locale name"},
        {"lang code of 6", [](auto &r) { memset(r.langCode, 'e', 6); }, "config ui lang code"},
        {"lang code of 5", [](auto &r) { put(r.langCode, "en-US"); }, nullptr},
        {"locale version of 33", [](auto &r) { memset(r.userLocaleVersion, 'v', 33); },
         "config ui user locale version"},
        {"charset with 0x80", [](auto &r) { put(r.userLocaleCharset, "iso\x80"); },
         "config ui user locale win char set"},
        {"network locale of 33", [](auto &r) { memset(r.networkLocaleName, 'n', 33); },
         "config ui network locale name"},
        {"network version of 33", [](auto &r) { memset(r.networkLocaleVersion, 'v', 33); },
         "config ui network locale version"},
        {"dict 2", [](auto &r) { r.dictEncoding = 2; }, "config ui dict encoding"},
        {"new dict 2", [](auto &r) { r.newDictEncoding = 2; }, "config ui new dict encoding"},
        {"lock of profile 3 at 3", [](auto &r) { r.lockWlanProfile[3] = 3; }, "config ui lock wlan profile"},
        {"special numbers of 17", [](auto &r) { memset(r.specialNumbers, '9', 17); },
         "config ui special numbers"},
    });
}

TEST(Validators, Url) {
    UrlSettings v{};
    // One URL is filled in and the others stay empty, so the base record covers both forms that
    // pass.
    put(v.servicesUrl, "http://192.0.2.30/services");
    check_cases<UrlSettings>(v, validate_url_settings, {
        {"services in capitals", [](auto &r) { put(r.servicesUrl, "HTTP://x"); }, "config url ser url"},
        {"directories ftp", [](auto &r) { put(r.directoriesUrl, "ftp://x"); }, "config url dir url"},
        {"auth of 257", [](auto &r) { memset(r.authenticationUrl, 'h', 257); }, "config url auth url"},
        {"messages", [](auto &r) { put(r.messagesUrl, "x"); }, "config url msg url"},
        {"proxy", [](auto &r) { put(r.proxyServerUrl, "x"); }, "config url proxy server url"},
        {"information", [](auto &r) { put(r.informationUrl, "x"); }, "config url information url"},
        {"idle", [](auto &r) { put(r.idleUrl, "x"); }, "config url idle url"},
        {"ppt before idle timeout", [](auto &r) { put(r.pptUrl, "x"); r.idleTimeout = -1; },
         "config url ppt url"},
        {"idle timeout -1", [](auto &r) { r.idleTimeout = -1; }, "config url idle timeout"},
        {"256-character url", [](auto &r) { put(r.pptUrl, "http://" + std::string(249, 'p')); }, nullptr},
    });
}

TEST(Validators, Security) {
    SecuritySettings v{};
    // Mode 0 is refused, so a zeroed record would not do as the base.
    v.deviceSecurityMode = 1;
    // The mode is tried on both sides of its range, 0 and 4. The port is not checked, and even -5
    // passes. The node name of 129 characters is one longer than the 128 that make up its limit.
    check_cases<SecuritySettings>(v, validate_security_settings, {
        {"mode 0", [](auto &r) { r.deviceSecurityMode = 0; }, "config sec device security mode"},
        {"mode 4", [](auto &r) { r.deviceSecurityMode = 4; }, "config sec device security mode"},
        {"rmtf 2", [](auto &r) { r.rmtfIsSecure = 2; }, "config sec rmtf is secure"},
        {"auth 4", [](auto &r) { r.enrlAuthMode = 4; }, "config sec enrl auth mode"},
        {"port any", [](auto &r) { r.enrlPort = -5; }, nullptr},
        {"node of 129", [](auto &r) { memset(r.enrlProcessNodeName, 'n', 129); },
         "config sec enrl process node name"},
        {"encrypted 2", [](auto &r) { r.cfgIsEncrypted = 2; }, "config sec is cfg encrypted"},
        {"fips 3", [](auto &r) { r.fipsMode = 3; }, "config sec fips mode"},
    });
}

TEST(Validators, WlanProfile) {
    WlanProfile v{};
    // Zero lies below the lowest accepted rate, so the base record needs this one value;
    // everything else may stay zero.
    v.minPhyRate = 1000000;
    // The rate is refused at 999999 and at 54000001, while 1000000 passes. The surplus bandwidth
    // passes at 7.89f and fails at 7.9f. NaN needs its own case: it compares false with every
    // number, so a test of the form "below the minimum or above the maximum" would let it through.
    // Fields named after their offset are identified by the reported text.
    check_cases<WlanProfile>(v, validate_wlan_profile, {
        {"enabled 2", [](auto &r) { r.enabled = 2; }, "config wlan profile enabled"},
        {"band 6", [](auto &r) { r.bandMode = 6; }, "config wlan profile ag mode"},
        {"ssid of 33", [](auto &r) { memset(r.ssid, 's', 33); }, "config wlan profile ssid ssid"},
        {"psp 5", [](auto &r) { r.voicePsp = 5; }, "config wlan profile voice psp"},
        {"phy rate 999999", [](auto &r) { r.minPhyRate = 999999; }, "config wlan profile min phy rate"},
        {"phy rate 54000001", [](auto &r) { r.minPhyRate = 54000001; }, "config wlan profile min phy rate"},
        {"surplus 7.9f", [](auto &r) { r.surplusBandwidth = 7.9f; }, "config wlan profile surplus bandwidth"},
        {"surplus 7.89f", [](auto &r) { r.surplusBandwidth = 7.89f; }, nullptr},
        {"surplus -0.5", [](auto &r) { r.surplusBandwidth = -0.5f; }, "config wlan profile surplus bandwidth"},
        {"surplus NaN", [](auto &r) { r.surplusBandwidth = std::nanf(""); },
         "config wlan profile surplus bandwidth"},
        {"security 9", [](auto &r) { r.securityMode = 9; }, "config wlan profile wlan security mode"},
        {"user of 64", [](auto &r) { memset(r.userName, 'u', 64); }, "config wlan profile username"},
        {"password of 64", [](auto &r) { memset(r.password, 'p', 64); }, "config wlan profile password"},
        {"passphrase of 64", [](auto &r) { memset(r.passphrase, 'p', 64); }, "config wlan profile passphrase"},
        {"key style 2", [](auto &r) { r.staticKeyStyle = 2; }, "config wlan profile static key style"},
        {"tx key 4", [](auto &r) { r.txKeyIndex = 4; }, "config wlan profile tx key"},
        {"cert file of 64", [](auto &r) { memset(r.certFile, 'c', 64); }, "config wlan profile cert file name"},
        {"cert source 4", [](auto &r) { r.certSource = 4; }, "config wlan profile use manuf installed cert"},
        {"option at 52 is 3", [](auto &r) { r.wmOption52 = 3; }, "config wlan profile scan behavior"},
        {"option at 60 is 2", [](auto &r) { r.wmOption60 = 2; },
         "config wlan profile scan restricted data rate"},
        {"option at 80 is 2", [](auto &r) { r.wmOption80 = 2; }, "config wlan profile single ap"},
    });
}

// The texts here are not held to their own field when the NUL is looked for: a full field passes
// if the byte behind it is zero and fails if the text runs on. The cases come in pairs to show
// both outcomes.
TEST(Validators, Wavelink) {
    WavelinkSettings v{};
    // A version of 255 characters passes while the further texts are empty and fails once the
    // first of them holds 'x'. The server behaves alike: 64 characters pass with the flag behind
    // them at 0, and fail with the flag at 1, whose byte then takes the place of the NUL. The last
    // further text can run no further than the record's end, and filling the reserved byte there
    // makes it fail.
    check_cases<WavelinkSettings>(v, validate_wavelink_settings, {
        {"version of 255 before a bad server",
         [](auto &r) { memset(r.enablerVersion, 'v', 255); memset(r.avalancheServer, 's', 64); },
         nullptr},
        {"version of 255 running into the further texts",
         [](auto &r) { memset(r.enablerVersion, 'v', 255); r.furtherTexts[0][0] = 'x'; },
         "config wavelink enabler version"},
        {"server of 64 running into the flag",
         [](auto &r) { memset(r.avalancheServer, 's', 64); r.useAltAvalancheServer = 1; },
         "config wavelink avalancheserver"},
        {"alternate 2", [](auto &r) { r.useAltAvalancheServer = 2; },
         "config wavelink use alternate avalanche server err"},
        {"alternate server of 65", [](auto &r) { memset(r.altAvalancheServer, 'a', 65); },
         "config wavelink alt_avalancheserver"},
        {"enable 2", [](auto &r) { r.enabled = 2; }, "config wavelink enable"},
        {"last further text of 100", [](auto &r) { memset(r.furtherTexts[7], 'f', 100); }, nullptr},
        {"last further text running to the record's end",
         [](auto &r) { memset(r.furtherTexts[7], 'f', 100); r.reserved1195 = 'f'; },
         "config wavelink enabler version"},
    });
}

TEST(Validators, Services) {
    auto v = std::make_unique<ServicesSettings>();
    // Clears the padding along with the fields, so every byte of the base record has a known
    // value.
    memset(v.get(), 0, sizeof *v);
    // Two entries count, but only the first gets a name. The second stays all zero, so the base
    // record also shows that an empty entry is valid.
    v->numOfServices = 2;
    put(v->services[0].name, "directory");
    // With a count of 2, entry 2 is outside the list, and its type of 99 goes unreported. The
    // count itself must be checked before it is used as a limit, so both 33 and -1 are refused.
    check_cases<ServicesSettings>(*v, validate_services_settings, {
        {"provisioning 11", [](auto &r) { r.provisioning = 11; }, "config phone services provisioning"},
        {"pki 11", [](auto &r) { r.pkiAuthForHttps = 11; }, "config phone services pkiAuthForHttps"},
        {"33 services", [](auto &r) { r.numOfServices = 33; }, "config phone services no of services"},
        {"-1 services", [](auto &r) { r.numOfServices = -1; }, "config phone services no of services"},
        {"bad entry beyond the count", [](auto &r) { r.services[2].type = 99; }, nullptr},
    });
}

// The entry check is tried by itself here, so that each field can be broken without building a
// whole record of services around it.
TEST(Validators, ServiceEntry) {
    ServiceEntry v{};
    // The lambda turns the reference parameter of validate_service into the pointer that
    // check_cases expects. Naming the record type is necessary: it could not be deduced from a
    // lambda, which converts to a function pointer once the type is known. A version of 25
    // characters passes when the id behind it is empty, because the id's first byte then ends the
    // text.
    check_cases<ServiceEntry>(v, [](const ServiceEntry *e) { return validate_service(*e); }, {
        {"category 33 before type 33", [](auto &r) { r.category = 33; r.type = 33; },
         "config phone services category"},
        {"type 33", [](auto &r) { r.type = 33; }, "config phone services type"},
        {"display name of 255", [](auto &r) { memset(r.displayName, 'd', 255); r.name[0] = 'x'; },
         "config phone services displayname"},
        {"name with a tab", [](auto &r) { put(r.name, "a\tb"); }, "config phone services name"},
        {"url with 0x7f", [](auto &r) { put(r.url, "\x7f"); }, "config phone services url"},
        {"vendor with 0x1b", [](auto &r) { put(r.vendor, "\x1b"); }, "config phone services vendor"},
        {"version of 25 running into an empty id", [](auto &r) { memset(r.version, '1', 25); }, nullptr},
        {"version running into the id", [](auto &r) { memset(r.version, '1', 25); r.id[0] = 'i'; r.id[1] = '\n'; },
         "config phone services version"},
        // The id is the entry's last field: without its NUL the check stops
        // at the entry's end instead of reading the next entry (or past the
        // record after the last one).
        {"id of 255 without its NUL", [](auto &r) { memset(r.id, 'i', 255); }, "config phone services id"},
        {"id of 254", [](auto &r) { memset(r.id, 'i', 254); }, nullptr},
    });
}

// A setter reads cfg_errno right after its own validator; two threads
// validating different sections at once must each read the field that failed
// in their own record, or one section's failure line names the other's field.
TEST(LastValidationError, EachThreadReadsTheFailureOfItsOwnRecord) {
    auto misc = std::make_unique<MiscSettings>();
    memset(misc.get(), 0, sizeof *misc);
    // The greeting and the other fields checked earlier pass when zero, so the validator goes on
    // to the language and reports that.
    misc->languageChoice = 9;
    auto syslog = std::make_unique<SyslogSettings>();
    memset(syslog.get(), 0, sizeof *syslog);  // file size 0: the first check fails
    // The numbers are looked up by text, so this test does not depend on where the entries stand
    // in the table.
    const int misc_field = cfg_err("config misc language choice");
    const int syslog_field = cfg_err("config syslog file size");

    // Holds both threads back until both exist. Without it the first could finish many rounds
    // before the second had started, and the two would hardly overlap.
    std::atomic<bool> go{false};
    // Both threads add to this counter, so it has to be atomic. Counting in the threads and
    // checking once at the end also avoids an assertion in every round.
    std::atomic<int> wrong{0};
    // The lambda refers to the flag and the counter by reference, and the threads get plain
    // pointers to the records. All of these live in the test body, so the threads must be joined
    // before it ends.
    auto validate_often = [&](auto validate, const auto *record, int field) {
        while (!go) std::this_thread::yield();
        // A clash shows up only when one thread's failure falls between the other's validation and
        // its read of cfg_errno, which is a short moment, so many rounds are needed to meet it.
        for (int i = 0; i < 100000; ++i)
            if (validate(record) != 0 || cfg_errno != field) ++wrong;
    };
    std::thread a(validate_often, validate_misc_settings, misc.get(), misc_field);
    std::thread b(validate_often, validate_syslog_settings, syslog.get(), syslog_field);
    go = true;
    a.join();
    b.join();
    // Read after both joins, when no thread can still add to it. One wrong round out of 200000 is
    // enough to fail.
    EXPECT_EQ(wrong, 0);
}

}  // namespace
