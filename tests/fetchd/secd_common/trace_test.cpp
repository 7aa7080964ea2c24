// Typed lines with each switch state, to standard output and to syslog;
// plain trace output; the hex dump byte for byte; the last error's dump;
// and the shared buffers at and past their sizes.
#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fetchd/secd_common/sec_err.h"
#include "fetchd/secd_common/sec_trace.h"
#include "testbed/lib/testbed.h"

namespace {

using testbed::Syslog;

// Checks what the trace calls write, byte for byte, on standard output and in syslog. A typed line
// takes two steps: setTraceContext stores the type and place, then traceMsg formats the text with
// them. The program name, the switches and the last error are state shared by the whole process,
// so the fixture sets the name and clears the switches before each test, and clears the switches
// again after it. Output is caught with stdout_of, while syslog lines are read back from a mark
// taken before the call.
std::string stdout_of(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

struct Switches {
    bool longFormat = false, debug = false, verbose = false, info = false, syslog = false;
};

// Sets all five switches each time, so a case never inherits one from the case before it.
void apply(const Switches &s) {
    setTraceLongFormat(s.longFormat);
    setTraceDebug(s.debug);
    setTraceVerbose(s.verbose);
    setTraceInfo(s.info);
    setTraceSyslog(s.syslog);
}

// This process's syslog lines since mark, the journal's markers left out.
std::vector<testbed::LogEntry> my_lines(size_t mark) {
    // Without the sync, a line just sent might not be in the journal yet, and an empty result
    // would prove nothing.
    Syslog::sync();
    std::vector<testbed::LogEntry> out;
    for (auto &e : Syslog::since(mark))
        if (e.pid == getpid() && e.text.rfind("testbed-sync ", 0) != 0) out.push_back(e);
    return out;
}

// One typed line of the given type from sendSecReq at sec_req_clnt.c:42;
// what it printed on standard output.
std::string typed_line(int type) {
    // Both calls run inside the capture, so anything printed while the context is being set would
    // show up as well.
    return stdout_of([&] {
        setTraceContext(type, "sec_req_clnt.c", 42, "sendSecReq");
        traceMsg("lost %d", 7);
    });
}

class TraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setProgName("tftpcl");
        apply({});
    }
    void TearDown() override { apply({}); }
};

struct TypedCase {
    int type;
    Switches switches;
    std::string printed;  // on standard output, "" for nothing
};

TEST_F(TraceTest, TypedLinesOnStandardOutput) {
    Switches none, debug, verbose, info, wide;
    // Turns on one different switch in each of the four sets; none keeps them all off.
    debug.debug = verbose.verbose = info.info = wide.longFormat = true;
    // Each switch opens its own type only: a debug line stays hidden when just verbose is on.
    // Without the long format only errors and warnings carry a tag. An unknown type such as 9 is
    // printed even with all switches off, and shows its odd tag only in the long format.
    const std::vector<TypedCase> cases = {
        {TRACE_EROR, none, "tftpcl:EROR:sendSecReq: lost 7\n"},
        {TRACE_WARN, none, "tftpcl:WARN:sendSecReq: lost 7\n"},
        {TRACE_GENR, none, "tftpcl:sendSecReq: lost 7\n"},
        {TRACE_SYSL, none, "tftpcl:sendSecReq: lost 7\n"},
        {TRACE_DBUG, none, ""},
        {TRACE_DBUG, debug, "tftpcl:sendSecReq: lost 7\n"},
        {TRACE_DBUG, verbose, ""},
        {TRACE_VERB, none, ""},
        {TRACE_VERB, verbose, "tftpcl:sendSecReq: lost 7\n"},
        {TRACE_INFO, none, ""},
        {TRACE_INFO, info, "tftpcl:sendSecReq: lost 7\n"},
        {9, none, "tftpcl:sendSecReq: lost 7\n"},
        {TRACE_EROR, wide, "tftpcl:EROR:sec_req_clnt.c[42]:sendSecReq: lost 7\n"},
        {TRACE_GENR, wide, "tftpcl:GENR:sec_req_clnt.c[42]:sendSecReq: lost 7\n"},
        {9, wide, "tftpcl:<TYPE ?!>:sec_req_clnt.c[42]:sendSecReq: lost 7\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        apply(c.switches);
        size_t mark = Syslog::mark();
        std::string out = typed_line(c.type);
        EXPECT_EQ(out, c.printed);
        // With the syslog switch off, a line must not go to both places.
        EXPECT_TRUE(my_lines(mark).empty());
    }
}

struct SyslogCase {
    int type;
    Switches switches;
    int level;
    std::string text;
};

TEST_F(TraceTest, TypedLinesToSyslog) {
    Switches plain, wide, debug;
    plain.syslog = wide.syslog = debug.syslog = true;
    wide.longFormat = true;
    debug.debug = true;
    // The expected texts have no "tftpcl:" in front, unlike the same lines on standard output. The
    // type also selects the syslog level, and the unknown type 9 is logged as a notice.
    const std::vector<SyslogCase> cases = {
        {TRACE_EROR, plain, LOG_ERR, "EROR:sendSecReq: lost 7\n"},
        {TRACE_WARN, plain, LOG_WARNING, "WARN:sendSecReq: lost 7\n"},
        {TRACE_GENR, plain, LOG_NOTICE, "sendSecReq: lost 7\n"},
        {TRACE_SYSL, plain, LOG_NOTICE, "sendSecReq: lost 7\n"},
        {TRACE_DBUG, debug, LOG_DEBUG, "sendSecReq: lost 7\n"},
        {9, plain, LOG_NOTICE, "sendSecReq: lost 7\n"},
        {TRACE_EROR, wide, LOG_ERR, "EROR:sec_req_clnt.c[42]:sendSecReq: lost 7\n"},
        {9, wide, LOG_NOTICE, "<TYPE ?!>:sec_req_clnt.c[42]:sendSecReq: lost 7\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        apply(c.switches);
        size_t mark = Syslog::mark();
        std::string out = typed_line(c.type);
        EXPECT_EQ(out, "");
        auto lines = my_lines(mark);
        // Stops here on any other count, since the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level(), c.level);
        EXPECT_EQ(lines[0].text, c.text);
    }
    // A switched-off type prints nowhere.
    apply(plain);
    size_t mark = Syslog::mark();
    setTraceContext(TRACE_INFO, "f.c", 1, "f");
    traceMsg("hidden");
    EXPECT_TRUE(my_lines(mark).empty());
}

TEST_F(TraceTest, EmptyProgramNameBecomesThePid) {
    // The name is cleared in a child process, so the parent keeps its own. A failed expectation in
    // the child would not reach the parent's results, so the outcome travels as the exit status.
    testbed::Child child = testbed::Child::fork([] {
        // A fresh copy of the layer's state but for the name set in SetUp:
        // clear it through the one way there is, a name of no characters.
        setProgName("");
        setTraceContext(TRACE_EROR, "f.c", 1, "f");
        testing::internal::CaptureStdout();
        traceMsg("m");
        std::string out = testing::internal::GetCapturedStdout();
        std::string want = "pid_" + std::to_string(getpid()) + ":EROR:f: m\n";
        // The name is read after the line has been printed. For pid 1234 it has to be "pid_1234",
        // the part of the expected line before its first colon.
        return out == want && std::string(getProgName()) == want.substr(0, want.find(':')) ? 0 : 1;
    });
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(TraceTest, LongTextsAreCutAtTheirBuffers) {
    setProgName(std::string(100, 'p').c_str());
    EXPECT_EQ(std::string(getProgName()), std::string(63, 'p'));
    setProgName(nullptr);  // changes nothing
    EXPECT_EQ(std::string(getProgName()), std::string(63, 'p'));

    // The message is cut at 255 characters, the line at 511, which still
    // ends its line.
    std::string out = stdout_of([] {
        setTraceContext(TRACE_EROR, "f.c", 1, "f");
        traceMsg("%s", std::string(400, 'm').c_str());
    });
    // 63 for the name, 9 for ":EROR:f: ", 255 for the message and the newline make 328, so only
    // the message limit is at work here.
    EXPECT_EQ(out, std::string(63, 'p') + ":EROR:f: " + std::string(255, 'm') + "\n");
    setTraceLongFormat(1);
    // A 300 character file name pushes the line past its own limit: 63 + 6 + 300 + 7 is 376 before
    // the message, which leaves room for 134 of its characters and the newline within 511.
    std::string file(300, 'f');
    out = stdout_of([&] {
        setTraceContext(TRACE_EROR, file.c_str(), 1, "f");
        traceMsg("%s", std::string(400, 'm').c_str());
    });
    ASSERT_EQ(out.size(), 511u);
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.rfind(std::string(63, 'p') + ":EROR:" + file + "[1]:f: mmm", 0), 0u);

    // traceOut adds no newline of its own, so the cut text is 511 letters and nothing else.
    out = stdout_of([] { traceOut("%s", std::string(600, 'o').c_str()); });
    EXPECT_EQ(out, std::string(511, 'o'));
    // An error line is never switched off here, so the silence below comes from the null format
    // alone.
    setTraceContext(TRACE_EROR, "f.c", 1, "f");
    out = stdout_of([] {
        traceMsg(nullptr);
        traceOut(nullptr);
        traceOutNamed(nullptr);
    });
    EXPECT_EQ(out, "");
}

TEST_F(TraceTest, TraceOutAndTraceOutNamed) {
    EXPECT_EQ(stdout_of([] { traceOut("a %d b\n", 5); }), "a 5 b\n");
    EXPECT_EQ(stdout_of([] { traceOutNamed("a %d b\n", 5); }), "tftpcl:a 5 b\n");
    setTraceSyslog(1);
    size_t mark = Syslog::mark();
    // Both calls go to syslog as notices, and there traceOutNamed leaves the program name out.
    EXPECT_EQ(stdout_of([] {
                  traceOut("a %d b\n", 5);
                  traceOutNamed("c\n");
              }),
              "");
    auto lines = my_lines(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level(), LOG_NOTICE);
    EXPECT_EQ(lines[0].text, "a 5 b\n");
    EXPECT_EQ(lines[1].text, "c\n");
}

TEST_F(TraceTest, HexDumpSixteenToALine) {
    // A missing byte takes the three columns of a space and two digits, which keeps the text
    // column aligned.
    const std::string pad(3, ' ');
    auto repeat = [](const std::string &s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    auto dump = [](const std::string &bytes) {
        // Passes the length separately, so a zero byte inside the data is dumped like the others.
        return stdout_of([&] { hexDump(bytes.data(), static_cast<int>(bytes.size())); });
    };
    // The last byte, 7F, is not printable and has to appear as a dot in the text column.
    std::string sixteen = "0123456789ABCDE\x7f";
    std::string line16 = " * 30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 7F  [0123456789ABCDE.]\n";
    EXPECT_EQ(dump(""), "");
    EXPECT_EQ(dump("A"), " * 41" + repeat(pad, 15) + "  [A]\n");
    EXPECT_EQ(dump(sixteen), line16);
    EXPECT_EQ(dump(sixteen + std::string(1, '\0')), line16 + " * 00" + repeat(pad, 15) + "  [.]\n");
    // 20 bytes give one full line and a second with four bytes and twelve blanks; the newline byte
    // is shown as a dot and does not break the line.
    EXPECT_EQ(dump(sixteen + "GH\nJ"), line16 + " * 47 48 0A 4A" + repeat(pad, 12) + "  [GH.J]\n");
    EXPECT_EQ(stdout_of([] {
                  hexDump(nullptr, 4);
                  hexDump("x", -1);
              }),
              "");
}

TEST_F(TraceTest, LastErrorDump) {
    // A cleared record has code 0, and dumping it prints nothing.
    secErr_clear();
    EXPECT_EQ(stdout_of([] { secErr_dumpLast("f"); }), "");

    // 0x01002003 is 16785411 in decimal. Its top 8 bits give library 1, the next 12 function 2 and
    // the low 12 reason 3, and these parts get a line of their own.
    secErr_set(SEC_ERR_SSL_LIB, 0x01002003, "handshake");
    EXPECT_EQ(stdout_of([] { secErr_dumpLast("sendSecReq"); }),
              "tftpcl:EROR:sendSecReq: ** SEC-ERR: code:6(SSL_LIB) subcode:16785411(SSL_LIB_ERR)\n"
              "tftpcl:EROR:sendSecReq: ** SSL-LIB-ERR: lib:1/func:2/reason:3\n"
              "tftpcl:EROR:sendSecReq: ** SEC-ERR: desc <handshake>\n");

    // 199 and below are no library errors; no function names the dump.
    secErr_set(SEC_ERR_SSL_ALERT, 48, "alert");
    EXPECT_EQ(stdout_of([] { secErr_dumpLast(nullptr); }),
              "tftpcl:EROR:secErr_dumpLast: ** SEC-ERR: code:5(SSL_ALERT) subcode:48(UNKNOWN_CA)\n"
              "tftpcl:EROR:secErr_dumpLast: ** SEC-ERR: desc <alert>\n");
    // The record belongs to the process, so it is cleared for whatever test runs next.
    secErr_clear();
}

}  // namespace
