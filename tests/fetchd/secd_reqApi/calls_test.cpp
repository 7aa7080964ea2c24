// The API calls against the stand-in: the bytes of each request, the result
// each call makes of the daemon's answers and of local failures, and the
// verified file's mode while the daemon has it and afterwards.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "fetchd/secd_reqApi/sec_req_api.h"
#include "testbed/lib/network.h"
#include "tests/fetchd/secd_reqApi/secd_test.h"

namespace {

using namespace secd_test;
using testbed::Syslog;

class CallsTest : public ClientTest {
  protected:
    void SetUp() override {
        ClientTest::SetUp();
        mkdir("/usr/tmp", 0755);  // where the handset's daemons put fetched files
        testbed::write_file(kFile, "signed content", 0604);
        // The process umask can take bits away when a file is created but has no effect on chmod,
        // so this makes the mode exactly 0604.
        chmod(kFile, 0604);
    }
    void TearDown() override {
        unlink(kFile);
        ClientTest::TearDown();
    }
    static constexpr const char kFile[] = "/usr/tmp/phone.cfg.sgn";
};

// Keeps the permission, set-id and sticky bits and drops the file type. A file that cannot be
// examined gives 0, which none of the expected modes equals.
mode_t mode_of(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(CallsTest, LookupSrvrRequest) {
    standin->command("server 192.0.2.1 9");
    EXPECT_EQ(secReq_LookupSrvr("192.0.2.1", SEC_SRVR_TFTP), SEC_RESULT_SECURE);
    std::string b = only_request().bytes();
    // 16 bytes of header, a 4 byte server type and a 64 byte name field make 84.
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(word(b, 0), SEC_REQ_LOOKUP_SRVR);
    EXPECT_EQ(word(b, 12), 120);
    EXPECT_EQ(word(b, 16), SEC_SRVR_TFTP);
    EXPECT_EQ(field(b, 20, 64), padded("192.0.2.1", 64));
    EXPECT_EQ(only_request().from(), "/tmp/secClnt_tftpcl");

    // A name that fills the field goes without its NUL; a longer one would
    // be cut into another name, and is refused.
    mark = testbed::SecdJournal::mark();
    std::string full(64, 'n');
    EXPECT_EQ(secReq_LookupSrvr(full.c_str(), SEC_SRVR_TVN), SEC_RESULT_NOT_FOUND);
    EXPECT_EQ(field(only_request().bytes(), 20, 64), full);
    EXPECT_EQ(only_request().word(16), SEC_SRVR_TVN);
    // Moves past the request just checked, so the empty list expected below covers the three
    // refused names alone.
    mark = testbed::SecdJournal::mark();
    const std::string longer = full + "x";
    // The cast gives the list one element type; a bare nullptr beside the char pointers would not
    // compile.
    for (const char *bad : {static_cast<const char *>(nullptr), "", longer.c_str()}) {
        EXPECT_EQ(secReq_LookupSrvr(bad, SEC_SRVR_TFTP), 1);
        EXPECT_EQ(last_error(1), (Outcome{1, 1, 1, "bad srvr name"}));
    }
    EXPECT_TRUE(requests().empty());
}

// The rules are applied in order after a reset. One set serves both calls: type 4 rules steer the
// lookup and type 5 rules the verification.
struct ResultCase {
    std::string name;
    std::vector<std::string> rules;
    int lookup, verify;  // what secReq_LookupSrvr and secReq_Auth_N_Decr return
    Outcome error;       // the last error afterwards (its status: the verify result)
};

TEST_F(CallsTest, LookupAndVerifyResults) {
    // A result the daemon gives passes through unchanged, even an unlisted one such as 42. When
    // the exchange goes wrong the two calls differ: the lookup turns it into 11, not found, while
    // the verification returns the failing status. So status 3 gives 11 from the first and 3 from
    // the second.
    const std::vector<ResultCase> cases = {
        {"secure and verified",
         {"server tftp1 9", "file /usr/tmp/phone.cfg.sgn 12"},
         9,
         12,
         {12, 0, 0, ""}},
        {"non-secure and failed",
         {"server tftp1 10", "file phone.cfg.sgn 13"},
         10,
         13,
         {13, 0, 0, ""}},
        {"not found and decrypted",
         {"server * 11", "file phone.cfg.sgn 14"},
         11,
         14,
         {14, 0, 0, ""}},
        {"another result", {"type 4 result 42", "type 5 result 17"}, 42, 17, {17, 0, 0, ""}},
        {"status 1",
         {"type 4 status 1", "type 4 error 3 6 not in CTL", "type 5 status 1",
          "type 5 error 3 6 not in CTL"},
         11,
         1,
         {1, 3, 6, "not in CTL"}},
        {"status 3", {"type 4 status 3", "type 5 status 3"}, 11, 3, {3, 0, 0, ""}},
        {"reply without its result",
         {"type 4 size 152", "type 5 size 340"},
         11,
         1,
         {1, 1, 5, "bad reply size"}},
        {"four wrong replies",
         {"type 4 wrong-id 4", "type 5 wrong-id 4"},
         11,
         1,
         {1, 1, 6, "wrong reply"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        closeSecClient();  // no reply left over from the case before
        standin->command("reset");
        for (const auto &r : c.rules) standin->command(r);
        // One capture spans both calls, because the line checked below is printed by the lookup,
        // the first of them.
        std::string out = stdout_of([&] {
            EXPECT_EQ(secReq_LookupSrvr("tftp1", SEC_SRVR_TFTP), c.lookup);
            EXPECT_EQ(secReq_Auth_N_Decr(kFile, "phone.cfg.sgn", 0), c.verify);
        });
        // Verification runs last, so the record describes that call and no longer the lookup.
        EXPECT_EQ(last_error(c.verify), c.error);
        if (c.error.desc == "bad reply size") {
            EXPECT_NE(out.find("tftpcl:EROR:secReq_LookupSrvr: rcvd bad sized reply\n"),
                      std::string::npos);
        }
    }
}

TEST_F(CallsTest, DaemonNotRunning) {
    standin->command("vanish");
    // With no daemon the lookup returns 1, not the 11 it makes of a failed reply, so a caller can
    // tell the two apart.
    EXPECT_EQ(secReq_LookupSrvr("tftp1", SEC_SRVR_TFTP), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 13, "secd not running"}));
    EXPECT_EQ(secReq_Auth_N_Decr(kFile, "phone.cfg.sgn", 1), 1);
    // The failed call must not leave the file with the mode meant for the daemon.
    EXPECT_EQ(mode_of(kFile), 0604u);
    EXPECT_EQ(secReq_CTLdelete(), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 13, "secd not running"}));
}

TEST_F(CallsTest, VerifyRequestAndTheFilesMode) {
    // A mode with the set-user-id bit shows that all the bits come back, not just the nine
    // permission bits.
    chmod(kFile, 04751);
    EXPECT_EQ(secReq_Auth_N_Decr(kFile, "phone.cfg.enc.sgn", 1), SEC_RESULT_VFY_DECR_SUCCESS);
    auto req = only_request();
    std::string b = req.bytes();
    // 16 bytes of header, two names of 128 bytes and a 4 byte encryption flag make 276.
    ASSERT_EQ(b.size(), 276u);
    EXPECT_EQ(word(b, 0), SEC_REQ_VERIFY_FILE);
    EXPECT_EQ(word(b, 12), 120);
    EXPECT_EQ(field(b, 16, 128), padded(kFile, 128));
    EXPECT_EQ(field(b, 144, 128), padded("phone.cfg.enc.sgn", 128));
    EXPECT_EQ(word(b, 272), 1);
    // While the daemon has it, the file is open to its owner and group
    // only; then its own mode is back.
    EXPECT_EQ(req.get("mode"), "0660");
    EXPECT_EQ(mode_of(kFile), 04751u);

    // Encryption is asked for with exactly 1.
    for (int flag : {0, 2, -1}) {
        // The mark moves for each flag, so only_request finds just the request of this round.
        mark = testbed::SecdJournal::mark();
        EXPECT_EQ(secReq_Auth_N_Decr(kFile, "phone.cfg.sgn", flag), SEC_RESULT_VFY_SUCCESS);
        EXPECT_EQ(only_request().word(272), 0) << flag;
    }
    // The mode comes back after a failed exchange as well.
    standin->command("type 5 wrong-type 4");
    EXPECT_EQ(secReq_Auth_N_Decr(kFile, "phone.cfg.sgn", 0), 1);
    EXPECT_EQ(mode_of(kFile), 04751u);
}

TEST_F(CallsTest, VerifyArgumentsAndMissingFile) {
    struct Bad {
        const char *path, *expected;
        Outcome error;
    };
    // 9 characters of directory and 120 letters make 129, one more than the request's 128 byte
    // path field holds.
    std::string longPath = "/usr/tmp/" + std::string(120, 'p');
    // The arguments are checked before the file is looked at. A missing file and a missing
    // directory both end as ENOENT with the same text; a path that runs through a plain file gives
    // ENOTDIR and a different one.
    const std::vector<Bad> cases = {
        {nullptr, "x.sgn", {1, 1, 1, "bad filepath"}},
        {"", "x.sgn", {1, 1, 1, "bad filepath"}},
        {longPath.c_str(), "x.sgn", {1, 1, 1, "bad filepath"}},
        {kFile, nullptr, {1, 1, 1, "bad expected filename"}},
        {kFile, "", {1, 1, 1, "bad expected filename"}},
        {"/usr/tmp/none.sgn", "none.sgn", {1, SEC_ERR_SYS, ENOENT, "specified file not found"}},
        {"/usr/tmp/none/x.sgn", "x.sgn", {1, SEC_ERR_SYS, ENOENT, "specified file not found"}},
        {"/usr/tmp/phone.cfg.sgn/x", "x.sgn", {1, SEC_ERR_SYS, ENOTDIR, "stat() on file failed"}},
    };
    for (const auto &c : cases) {
        std::string out =
            stdout_of([&] { EXPECT_EQ(secReq_Auth_N_Decr(c.path, c.expected, 0), 1); });
        // The message tests for a null path because the first case has one, and streaming a null
        // char pointer is undefined.
        EXPECT_EQ(last_error(1), c.error) << (c.path ? c.path : "(null)");
        if (c.error.desc == "specified file not found") {
            // The line ends in two newlines: one belongs to the message and the other ends the
            // trace line.
            EXPECT_EQ(out, "tftpcl:EROR:secReq_Auth_N_Decr: File not exists " +
                               std::string(c.path) + "\n\n");
        }
    }
    // No refused call may have reached the daemon.
    EXPECT_TRUE(requests().empty());
}

TEST_F(CallsTest, AuthNDecrFileFolds) {
    // result is the folded return value, ok the value written through the pointer, and encr the
    // flag the daemon must see in the request.
    struct Fold {
        std::string expected;
        std::string rule;
        int encr, result, ok;
    };
    // Results 12 and 14 both fold to 12 with ok at 0. Results 13, 15, 16 and 17 fold to 13 with ok
    // at -1, while 18 and a failing status are returned as they are, also with -1. The encryption
    // flag comes from the expected name: ".encr.sgn" in all small or all capital letters sets it,
    // but the mixed "a.Encr.sgn" does not.
    const std::vector<Fold> cases = {
        {"a.sgn", "type 5 result 12", 0, 12, 0},
        {"a.encr.sgn", "type 5 result 14", 1, 12, 0},
        {"A.ENCR.SGN", "type 5 result 13", 1, 13, -1},
        {"a.Encr.sgn", "type 5 result 15", 0, 13, -1},
        {"a.sgn", "type 5 result 16", 0, 13, -1},
        {"a.sgn", "type 5 result 17", 0, 13, -1},
        {"a.sgn", "type 5 result 18", 0, 18, -1},
        {"a.sgn", "type 5 status 1", 0, 1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected + " " + c.rule);
        standin->command("reset");
        standin->command(c.rule);
        mark = testbed::SecdJournal::mark();
        // 7 is neither of the two values the call stores, so the check shows that it was written.
        int ok = 7;
        EXPECT_EQ(authNDecrFile(kFile, c.expected.c_str(), &ok), c.result);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(only_request().word(272), c.encr);
    }
    EXPECT_EQ(authNDecrFile(kFile, "a.sgn", nullptr), 1);  // still the status-1 rule
}

TEST_F(CallsTest, CtlDelete) {
    EXPECT_EQ(secReq_CTLdelete(), 0);
    std::string b = only_request().bytes();
    // The request is the header alone, with nothing after its 16 bytes.
    ASSERT_EQ(b.size(), 16u);
    EXPECT_EQ(word(b, 0), SEC_REQ_CTL_DELETE);
    EXPECT_EQ(word(b, 12), 120);
    // The daemon's status is returned as it is, not folded to 1.
    standin->command("type 3 status 5");
    EXPECT_EQ(secReq_CTLdelete(), 5);
}

// The update without a fetch daemon: the fetch gives no status, and the
// request follows all the same, waiting without limit. What the daemon's
// answer makes of it, and the remote name before and after the radio has
// its address.
TEST_F(CallsTest, CtlUpdate) {
    // fetchReport is what the call must store through its pointer. It is separate from the result,
    // because a failed fetch does not stop the update request.
    struct UpdateCase {
        std::string what;
        std::vector<std::string> rules;
        int result, fetchReport;
        Outcome error;
        std::string response;  // st, errcode and errsubcode as logged after the receive
    };
    // The same error, 9 with sub-code 3, appears twice: with status 0 and result 5 the caller is
    // told -1, with status 1 it is told 0. In the last case the logged response still says 0,0,0,
    // since the receive worked and the missing result is only noticed afterwards.
    const std::vector<UpdateCase> cases = {
        {"the daemon's default", {}, 7, 0, {7, 0, 0, ""}, "0,0,0"},
        {"updated", {"type 2 result 8"}, 8, 0, {8, 0, 0, ""}, "0,0,0"},
        {"the daemon's TFTP step failed: the fetch status is reported",
         {"type 2 result 5", "type 2 error 9 3 tftp failed"},
         5,
         -1,
         {5, 9, 3, "tftp failed"},
         "0,9,3"},
        {"no earlier list", {"type 2 result 4"}, 4, 0, {4, 0, 0, ""}, "0,0,0"},
        {"status 1, whatever its error code",
         {"type 2 status 1", "type 2 error 9 3 tftp failed"},
         1,
         0,
         {1, 9, 3, "tftp failed"},
         "1,9,3"},
        {"a reply without its result",
         {"type 2 size 84"},
         1,
         0,
         {1, 1, 5, "bad reply size"},
         "0,0,0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        standin->command("reset");
        for (const auto &r : c.rules) standin->command(r);
        // Written again in every round, so its absence after the call shows that this call removed
        // it.
        testbed::write_file("/usr/tmp/CTLFile.tlv", "an earlier list");
        mark = testbed::SecdJournal::mark();
        size_t at = Syslog::mark();
        // 77 is never reported, so an untouched variable would fail the check.
        int out = 77;
        EXPECT_EQ(secReq_CTLupdate(&out), c.result);
        EXPECT_EQ(out, c.fetchReport);
        EXPECT_EQ(last_error(c.result), c.error);
        EXPECT_FALSE(testbed::file_exists("/usr/tmp/CTLFile.tlv"));

        std::string b = only_request().bytes();
        ASSERT_EQ(b.size(), 16u);
        EXPECT_EQ(word(b, 0), SEC_REQ_CTL_UPDATE);
        // The request id carries the low 16 bits of the process id above 14 other bits. For
        // process 1234 it starts at 1234 * 16384 = 20217856, and the shift drops whatever has been
        // added below.
        EXPECT_EQ(word(b, 4) >> 14, getpid() & 0xffff);
        EXPECT_EQ(word(b, 8), getpid());
        EXPECT_EQ(word(b, 12), 0) << "no time-out";
        EXPECT_EQ(only_request().from(), "/tmp/secClnt_tftpcl");

        Syslog::sync();
        EXPECT_EQ(Syslog::matching(at, "secReq_CTLupdate tftp file download st=-1").size(), 1u);
        auto warned = Syslog::matching(at, "TFTP operation failed during CTL Update, tftperr=");
        if (c.fetchReport == -1) {
            // Two warnings are due, in this order: the daemon's sub-code 3 first, then the -1 of
            // the local fetch.
            ASSERT_EQ(warned.size(), 2u);
            EXPECT_EQ(warned[0].text, "TFTP operation failed during CTL Update, tftperr=3");
            EXPECT_EQ(warned[1].text, "TFTP operation failed during CTL Update, tftperr=-1");
            EXPECT_EQ(warned[0].level(), LOG_WARNING);
        } else {
            EXPECT_TRUE(warned.empty());
        }
        // Takes characters 0, 2 and 4, so "0,9,3" yields 0, 9 and 3. This works only while every
        // number in the table has one digit.
        std::string st = c.response.substr(0, 1), code = c.response.substr(2, 1),
                    sub = c.response.substr(4, 1);
        std::string response = " CTLUPdate Req response, st=" + st + ",errcode=" + code +
                               " and errsubcode=" + sub + "\n";
        EXPECT_EQ(Syslog::matching(at, response).size(), 1u) << response;
    }

    // The daemon gone: nothing is sent, nothing reported.
    standin->command("vanish");
    int out = 77;
    EXPECT_EQ(secReq_CTLupdate(&out), 1);
    // The report is set to 0 even though the call stops before sending, so the caller does not
    // read an old value.
    EXPECT_EQ(out, 0);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 13, "secd not running"}));
    standin->command("return");
    standin->command("reset");
    // A null pointer for the report is accepted, and 7 is again the daemon's default after the
    // reset.
    EXPECT_EQ(secReq_CTLupdate(nullptr), 7);

    // The remote name: without a radio address it has none and is made
    // again; once made with the address it stays.
    auto asked_for = [](const std::string &name) {
        // The mark is taken before the call, so the count covers the name asked for in this update
        // and not in earlier ones.
        size_t at = Syslog::mark();
        secReq_CTLupdate(nullptr);
        Syslog::sync();
        return Syslog::matching(at, "GetFileUsingTFTPWithPriority(file=" + name + ")").size();
    };
    // Has to run before the interface exists: once a name with the address has been made it is
    // kept, and the short form could no longer be seen.
    EXPECT_EQ(asked_for("CTLHXP.tlv"), 1u);
    // A virtual link with the radio's interface name supplies the address. 02:00:00:46:19:0a goes
    // into the name without colons and in capitals, as 02000046190A.
    ASSERT_TRUE(
        testbed::run_command({"ip", "link", "add", "tiwlan0", "address", "02:00:00:46:19:0a",
                              "type", "veth", "peer", "name", "tiwlan0-far"})
            .ok());
    EXPECT_EQ(asked_for("CTLHXP02000046190A.tlv"), 1u);
    // With the link gone the address can no longer be read, so the same name again must be the one
    // kept from before.
    ASSERT_TRUE(testbed::run_command({"ip", "link", "del", "tiwlan0"}).ok());
    EXPECT_EQ(asked_for("CTLHXP02000046190A.tlv"), 1u);
}

TEST_F(CallsTest, GetCtlItem) {
    SecCtlItem item;
    // Fills the record with a pattern, so that every byte the call writes can be told from those
    // it leaves alone.
    memset(&item, 0xaa, sizeof item);
    EXPECT_EQ(secReq_getCTLItem(3, nullptr), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 1, "NULL arg"}));
    // These lie just outside the accepted range; 100, the highest index allowed, is requested
    // further down.
    for (int index : {101, -1}) {
        EXPECT_EQ(secReq_getCTLItem(index, &item), 1);
        EXPECT_EQ(last_error(1), (Outcome{1, 1, 1, "invalid index"}));
    }
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(item.itemIndex, static_cast<int32_t>(0xaaaaaaaa));  // untouched so far

    // A failed request leaves the preset record: those fields, and no others.
    standin->command("type 10 status 1");
    EXPECT_EQ(secReq_getCTLItem(100, &item), 1);
    // The header's 16 bytes and the 4 byte index.
    EXPECT_EQ(only_request().bytes().size(), 20u);
    EXPECT_EQ(only_request().word(0), SEC_REQ_CTL_ITEM);
    EXPECT_EQ(only_request().word(12), 120);
    EXPECT_EQ(only_request().word(16), 100);
    // The preset index is 0, not the 100 that was asked for, so a caller has to go by the return
    // value.
    EXPECT_EQ(item.itemIndex, 0);
    EXPECT_EQ(item.hasItem, 0);
    EXPECT_EQ(item.itemType, -1);
    EXPECT_EQ(item.ipAddr[0], '\0');
    // Only the first byte of each text is cleared. That makes the text empty, but old bytes remain
    // behind it.
    EXPECT_EQ(item.ipAddr[1], '\xaa');
    EXPECT_EQ(item.dnsName[0], '\0');
    EXPECT_EQ(item.dnsName[1], '\xaa');
    EXPECT_EQ(item.hasCert, 0);
    EXPECT_EQ(item.certData[0], 0);
    EXPECT_EQ(item.certData[1], 0xaa);

    // The daemon's record is copied whole; its texts end within their fields.
    standin->command("reset");
    // The rule gives index 7, type 3, an address, a name of 70 letters and a certificate mark of
    // 1. The name must come back cut to 63 letters, with its end inside the field.
    standin->command("item 7 3 192.0.2.1 " + std::string(70, 'd') + " 1");
    EXPECT_EQ(secReq_getCTLItem(7, &item), 0);
    EXPECT_EQ(item.itemIndex, 7);
    EXPECT_EQ(item.hasItem, 1);
    EXPECT_EQ(item.itemType, 3);
    EXPECT_STREQ(item.ipAddr, "192.0.2.1");
    EXPECT_EQ(std::string(item.dnsName), std::string(63, 'd'));
    EXPECT_EQ(item.hasCert, 1);
    // This byte still held the fill pattern after the failed request; 0 shows that the certificate
    // area was copied too.
    EXPECT_EQ(item.certData[1], 0);

    standin->command("type 10 size 451");
    EXPECT_EQ(secReq_getCTLItem(7, &item), 1);
    EXPECT_EQ(last_error(1), (Outcome{1, 1, 5, "bad reply size"}));
}

TEST_F(CallsTest, VerifyMidlet) {
    // Two control bytes and nine letters make the 11 bytes logged as siglen. The second escape
    // stops at 02 because the letter s is not a hex digit.
    const std::string sig = "\x01\x02signature";
    size_t m = Syslog::mark();
    EXPECT_EQ(secReq_VerifyMidlet(kFile, sig.c_str(), static_cast<int>(sig.size())), 12);
    std::string b = only_request().bytes();
    // 16 bytes of header, 128 for the path, 512 for the signature field and 4 for its length make
    // 660.
    ASSERT_EQ(b.size(), 660u);
    EXPECT_EQ(word(b, 0), SEC_REQ_MIDLET_VERIFY);
    EXPECT_EQ(word(b, 12), 120);
    EXPECT_EQ(field(b, 16, 128), padded(kFile, 128));
    EXPECT_EQ(field(b, 144, 512), padded(sig, 512));
    EXPECT_EQ(word(b, 656), static_cast<int>(sig.size()));
    EXPECT_EQ(only_request().get("mode"), "0604");  // not changed for this check
    // Waits for the result line first, so the counts below do not run ahead of the journal.
    EXPECT_TRUE(Syslog::wait_for(m, "secReq_VerifyMidlet ret=12"));
    EXPECT_EQ(Syslog::matching(
                  m, "secReq_VerifyMidlet /usr/tmp/phone.cfg.sgn, \x01\x02signature,siglen=11")
                  .size(),
              1u);
    EXPECT_EQ(Syslog::matching(m, "sec req response ret=0").size(), 1u);

    standin->command("file /usr/tmp/phone.cfg.sgn 13");
    EXPECT_EQ(secReq_VerifyMidlet(kFile, sig.c_str(), 1), 13);
    // The file rule is still in force, but a failing status takes precedence over the result it
    // would give.
    standin->command("type 21 status 1");
    EXPECT_EQ(secReq_VerifyMidlet(kFile, sig.c_str(), 1), 1);

    struct Bad {
        const char *path, *sig;
        int len;
        Outcome error;
        std::string logged;
    };
    const std::string badSig = "bad signature data OR invalid signature length ";
    // 513 is one more than the signature field holds. The text "s" is far shorter than that, so
    // the length has to be refused before any byte of the signature is copied.
    const std::vector<Bad> cases = {
        {nullptr, "s", 1, {1, 1, 1, "bad filepath"}, "** bad filepath"},
        {"", "s", 1, {1, 1, 1, "bad filepath"}, "** bad filepath"},
        {kFile, nullptr, 1, {1, 1, 1, badSig}, badSig},
        {kFile, "s", 0, {1, 1, 1, badSig}, badSig},
        {kFile, "s", -4, {1, 1, 1, badSig}, badSig},
        {kFile, "s", 513, {1, 1, 1, badSig}, badSig},
        {"/usr/tmp/none",
         "s",
         1,
         {1, SEC_ERR_SYS, ENOENT, "specified file not found"},
         "File not exists /usr/tmp/none\n"},
    };
    // Leaves the three good requests behind, so the empty list at the end speaks for the refused
    // calls only.
    mark = testbed::SecdJournal::mark();
    for (const auto &c : cases) {
        size_t at = Syslog::mark();
        EXPECT_EQ(secReq_VerifyMidlet(c.path, c.sig, c.len), 1);
        EXPECT_EQ(last_error(1), c.error);
        Syslog::sync();
        bool found = false;
        // Other lines may be logged as well; one of them must match in full and at error level.
        for (const auto &e : Syslog::since(at))
            found = found || (e.level() == LOG_ERR && e.text == c.logged);
        EXPECT_TRUE(found) << c.logged;
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
