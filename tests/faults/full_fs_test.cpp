// A full file system under every file the library and tftp write: the
// network record and syslog flash files, the call logs, the status log, the
// XML object files, the time snapshot, tos.conf, the reboot code and the
// file tftp fetches. (Encrypted files: tests/libcertstore/replace_test.) A
// write that finds no room fails where its caller can see it and leaves what
// the design can keep: a file replaced whole keeps its old content, a fixed
// record is never taken for a whole one, and nothing half-written is handed
// to another process as if it were whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/device/timeofday.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/store/fifo.h"
#include "lib4619/store/shstruct.h"
#include "linkd/util/inetd_conf.h"
#include "testbed/lib/testbed.h"
#include "testbed/lib/tftp_peer.h"
#include "tests/faults/folder.h"
#include "tests/faults/small_fs.h"

namespace {

using namespace std::chrono_literals;
using faults::SmallFs;
using testbed::Syslog;

NetworkConfigRecord record_of(uint8_t fill) {
    NetworkConfigRecord r;
    memset(&r, fill, sizeof r);
    return r;
}

TEST(FullFileSystem, RecordFilesAreRewrittenInPlaceAndANewOneIsNeverHalfTaken) {
    SmallFs etc("/etc", "64k");
    mkdir("/etc/dhcpc", 0755);
    NetworkConfigRecord first = record_of(1), second = record_of(2), got;
    ASSERT_EQ(writeNetworkConfig(&first, "tiwlan0"), 0);
    etc.fill();
    // A record file keeps its size: rewritten in place, it needs no room.
    EXPECT_EQ(writeNetworkConfig(&second, "tiwlan0"), 0);
    ASSERT_EQ(readNetworkConfig(&got, "tiwlan0"), 0);
    EXPECT_EQ(memcmp(&got, &second, sizeof got), 0);

    // A new one finds no room: refused, and what stands is not a record.
    size_t mark = Syslog::mark();
    EXPECT_EQ(writeNetworkConfig(&first, "usb0"), -1);
    EXPECT_EQ(readNetworkConfig(&got, "usb0"), -1);
    EXPECT_TRUE(Syslog::wait_for(mark, "/etc/dhcpc/usb0.cfg"));
    SyslogSettings s;
    memset(&s, 3, sizeof s);
    EXPECT_EQ(writeSyslogConfigToFlash(&s), -1);
    EXPECT_EQ(readSyslogConfig(&s), -1);
}

TEST(FullFileSystem, ACallLogReplacedWholeKeepsItsHistory) {
    rm_shstruct(GZELPVAR_KEY, GZELPVAR_SIZE, GZELPVAR_KEY, 1, 0);
    SmallFs etc("/etc", "192k");
    ASSERT_EQ(initGZELPVarStruct(), 1);  // the four call logs, empty
    CidEntry call{};
    call.line = 1;
    strcpy(call.phone, "5551234");
    strcpy(call.name, "Alice");
    ASSERT_GE(SIG3GUI_addToCidList(CID_LIST_MISSED, &call), 0);
    const std::string kept = testbed::read_file("/etc/missedcalls.log");
    etc.fill();

    // A new call is one line rewritten in place: it needs no room.
    strcpy(call.phone, "5559876");
    EXPECT_GE(SIG3GUI_addToCidList(CID_LIST_MISSED, &call), 0);
    const std::string two_calls = testbed::read_file("/etc/missedcalls.log");
    EXPECT_NE(two_calls, kept);
    EXPECT_EQ(two_calls.size(), kept.size());
    // Clearing rewrites the whole file beside the old one: no room for it,
    // and the file keeps both calls, with no temporary file left behind.
    SIG3GUI_clearCidList(CID_LIST_MISSED);
    EXPECT_EQ(testbed::read_file("/etc/missedcalls.log"), two_calls);
    EXPECT_EQ(etc.listing(),
              "intcomcalls.log\nmissedcalls.log\nplacedcalls.log\nrecvedcalls.log\n");
    etc.free_up();
    SIG3GUI_clearCidList(CID_LIST_MISSED);
    EXPECT_NE(testbed::read_file("/etc/missedcalls.log"), two_calls);
    rm_shstruct(GZELPVAR_KEY, GZELPVAR_SIZE, GZELPVAR_KEY, 1, 0);
}

TEST(FullFileSystem, AStatusLogThatCannotGrowHoldsNoCutRecord) {
    SmallFs var_tmp("/var/tmp", "64k");
    var_tmp.fill();
    size_t mark = Syslog::mark();
    EXPECT_EQ(GUI_AddStatusMessage(0, const_cast<char *>("Network up")), -1);
    EXPECT_TRUE(Syslog::wait_for(mark, "GUI_AddStatusMessage():write(/var/tmp/StatusMsg) failed"));
    EXPECT_EQ(testbed::read_file("/var/tmp/StatusMsg").size() % 105, 0u);
    var_tmp.free_up();
    EXPECT_EQ(GUI_AddStatusMessage(0, const_cast<char *>("Network up")), 0);
    EXPECT_EQ(testbed::read_file("/var/tmp/StatusMsg").size(), 105u);
}

TEST(FullFileSystem, AnXmlObjectFileThatCannotBeWrittenIsNeverAnnounced) {
    SmallFs var_tmp("/var/tmp", "64k");
    int gui = fifoCreate("/var/tmp/XMLMSG");
    ASSERT_GE(gui, 0);
    var_tmp.fill();
    size_t mark = Syslog::mark();
    EXPECT_EQ(GUI_DisplayMessage("Launch Error", "Please close before launching another"), 0);
    EXPECT_EQ(GUI_doExtPostCard("<CiscoIPPhoneText><Text>x</Text></CiscoIPPhoneText>"), 0);
    FifoMessage *msg = nullptr;
    EXPECT_EQ(fifoRead(gui, &msg, FIFO_READ_TIMED), -8) << "the GUI was told of a cut card";
    evqMsgFree(msg);
    Syslog::sync();
    EXPECT_EQ(Syslog::matching(mark, "XML object file /var/tmp/xmlfile.").size(), 2u);
    EXPECT_EQ(var_tmp.listing(), "XMLMSG\n") << "a cut object file was left";

    // With room the object is written whole and announced.
    var_tmp.free_up();
    EXPECT_EQ(GUI_DisplayMessage("Title", "Text"), 0);
    ASSERT_EQ(fifoRead(gui, &msg, FIFO_READ_TIMED), 0);
    std::string path(reinterpret_cast<const char *>(msg->words));
    evqMsgFree(msg);
    EXPECT_NE(testbed::read_file(path).find("<Title>Title</Title>"), std::string::npos);
    fifoClose(gui);
}

TEST(FullFileSystem, TheTimeSnapshotKeepsTheLastOne) {
    SmallFs voice("/var/tmp/voice", "64k");
    const char *path = "/var/tmp/voice/validity_time";
    ASSERT_EQ(write_time_file(path, "030405062007", 12), 0);
    voice.fill();
    // The new snapshot goes beside the old one first: no room for it, and
    // the old one stays.
    EXPECT_EQ(write_time_file(path, "010100002008", 12), -1);
    EXPECT_EQ(testbed::read_file(path), "030405062007");
    EXPECT_EQ(voice.listing(), "validity_time\n");
    voice.free_up();
    EXPECT_EQ(write_time_file(path, "010100002008", 12), 0);
    EXPECT_EQ(testbed::read_file(path), "010100002008");
}

TEST(FullFileSystem, AnInitialTosFileIsWrittenWholeOrNotAtAll) {
    SmallFs inetd("/var/tmp/inetd", "64k");
    inetd.fill();
    int fd = open("/var/tmp/inetd/tos.conf", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    size_t mark = Syslog::mark();
    EXPECT_EQ(initTosFile(fd), 0);
    close(fd);
    EXPECT_TRUE(Syslog::wait_for(mark, "initTosFile(): write failed"));
    EXPECT_EQ(testbed::read_file("/var/tmp/inetd/tos.conf"), "");
}

TEST(FullFileSystem, ARebootCodeThatFoundNoRoomReadsAsNone) {
    SmallFs etc("/etc", "64k");
    etc.fill();
    SIG3_LastError(0, 7);
    EXPECT_EQ(SIG3_LastError(1, 0), 0);
    etc.free_up();
    SIG3_LastError(0, 7);
    EXPECT_EQ(SIG3_LastError(1, 0), 7);
}

TEST(FullFileSystem, AFetchThatFindsNoRoomLeavesNoFile) {
    SmallFs fetched("/var/tmp/fetched", "64k");
    testbed::TftpPeer peer;
    peer.script("big.cnf", {"serve 200000"});
    const std::string local = "/var/tmp/fetched/big.cnf";
    testbed::Child tftp =
        testbed::Child::spawn({TFTP_PROGRAM, "-s", "127.0.0.1", "big.cnf", local});
    EXPECT_EQ(tftp.wait(20000ms), 15);
    EXPECT_FALSE(testbed::file_exists(local));
    auto session = peer.session_for("big.cnf");
    ASSERT_TRUE(session);
    peer.wait_for("serve-stopped", *session);
    auto packets = peer.received(*session);
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back().bytes, testbed::tftp_error(0, "Write Error"));
}

}  // namespace
