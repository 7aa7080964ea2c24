// The init client against the init stand-in (process 1 of the sandbox): the
// bytes of every command as init receives them, the SIGUSR1 wake-up after
// type-254 messages only, the refusals and the missing-queue results.
//
// Every call runs in a child process of its own: the client opens init's
// queue once per process, and some cases take the queue away.
#include "lib4619/initclient/init_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testbed/lib/devices.h"
#include "testbed/lib/init_peer.h"
#include "testbed/lib/testbed.h"

using testbed::Child;
using testbed::Devices;
using testbed::InitJournal;
using testbed::InitRecord;
using testbed::LogEntry;
using testbed::Syslog;

namespace {

// The file whose ftok key names init's queue. Renaming it hides the queue from a process that has
// not opened it yet, while the queue itself lives on.
constexpr const char kQueuePath[] = "/tmp/initmsgq";

// Runs call in a child; the child's result as the call returned it (the
// results of these functions fit in a signed byte).
struct ChildRun {
    // Journal, syslog and device records are filtered by this pid, so that other processes'
    // entries do not count.
    pid_t pid;
    int result;
};
// A negative result comes back as an exit status of eight bits: -4 arrives as 252, and the signed
// char cast makes it -4 again. ENOENT (2) and 22 pass through unchanged.
ChildRun in_child(const std::function<int()> &call) {
    auto child = Child::fork(call);
    pid_t pid = child.pid();
    int status = child.wait();
    return {pid, static_cast<signed char>(status)};
}

// Init journals a queued real-time signal after every standard signal that
// was already pending, so once this fence is journaled, any SIGUSR1 sent
// before it is there too.
void fence() {
    // Each fence sends a value of its own, so the signal of an earlier fence is not taken for this
    // one.
    static int serial = 100;
    int value = ++serial;
    // Marked before the signal is sent; a later mark could fall behind its record, and the wait
    // would miss it.
    size_t m = InitJournal::mark();
    sigval v{};
    v.sival_int = value;
    ASSERT_EQ(sigqueue(1, SIGRTMIN, v), 0);
    ASSERT_TRUE(testbed::wait_until([&] {
        for (const auto &r : InitJournal::signals_since(m, SIGRTMIN, getpid()))
            if (r.value == value) return true;
        return false;
    }));
}

// The four bytes as they lie in memory: 3 gives 03 00 00 00 on a little-endian machine.
std::string le32(int32_t v) {
    std::string out(4, '\0');
    memcpy(out.data(), &v, 4);
    return out;
}

// The 32 data bytes: what is given, then zeros.
std::string data32(const std::string &given) {
    // The given bytes must not exceed 32: the unsigned subtraction would wrap to a huge count and
    // the string constructor would throw.
    return given + std::string(32 - given.size(), '\0');
}

// Syncs before reading, then keeps the entries one process wrote after the mark.
std::vector<LogEntry> logs_of(size_t mark, pid_t pid) {
    Syslog::sync();
    std::vector<LogEntry> out;
    for (auto &e : Syslog::since(mark))
        if (e.pid == pid) out.push_back(std::move(e));
    return out;
}

// Text and level must both match in one entry, and the text is compared whole, with its line
// ending.
bool logged(const std::vector<LogEntry> &logs, const std::string &text, int level) {
    for (const auto &e : logs)
        if (e.text == text && e.level() == level) return true;
    return false;
}

// The sender's pid is known only once the child has run, so what depends on it is left open here:
// data is a function of the pid, and the log texts carry a placeholder.
struct CommandCase {
    const char *what;
    std::function<int()> call;
    long type;
    int command;
    int length;
    // The data bytes, given the sender's pid.
    std::function<std::string(pid_t)> data;
    // These entries must be present, but others may be too; an empty list checks none of them.
    std::vector<std::pair<std::string, int>> logs;  // before sending, given pid "%d"
};

// Replaces the first "%d" only, by plain search and not as a print format, so the "%s" in the name
// "ti%swlan" stays as it is.
std::string with_pid(std::string text, pid_t pid) {
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(pid));
    return text;
}

std::string pid_data(pid_t pid) {
    return data32(le32(pid));
}
// A command of length 0 still travels with all 32 data bytes, so zeros are expected rather than an
// empty string.
std::string no_data(pid_t) {
    return data32("");
}
// The name fills 12 bytes, padded with zeros, and the pid follows at offset 12. For "tiwlan0" that
// is 7 characters, 5 zeros and 4 pid bytes: the 16 that the network cases expect as length.
std::string network(const char *name, pid_t pid) {
    std::string field(name);
    field.resize(12, '\0');
    return data32(field + le32(pid));
}

}  // namespace

TEST(InitClient, EachWrapperSendsItsCommandAndWakesInitOnlyAfterType254) {
    // Shutdown and restart expect the same type, command and data, so only their log texts tell
    // them apart here; the cookie that also separates them is checked in the last test.
    std::vector<CommandCase> cases = {
        {"network up",
         [] { return SendNetworkEventToInit("tiwlan0", 1); },
         255,
         16,
         16,
         [](pid_t p) { return network("tiwlan0", p); },
         {{"SendNetworkEventToInit ifname=tiwlan0, network st=1\n", LOG_DEBUG}}},
        {"network down",
         [] { return SendNetworkEventToInit("tiwlan0", 0); },
         254,
         128,
         16,
         [](pid_t p) { return network("tiwlan0", p); },
         {{"SendNetworkEventToInit ifname=tiwlan0, network st=0\n", LOG_DEBUG}}},
        {"any state but 1 is down",
         [] { return SendNetworkEventToInit("usb0", 2); },
         254,
         128,
         16,
         [](pid_t p) { return network("usb0", p); },
         {}},
        {"a name of 11 characters is cut to 10",
         [] { return SendNetworkEventToInit("tiwlan0wxyz", 1); },
         255,
         16,
         16,
         [](pid_t p) { return network("tiwlan0wxy", p); },
         {}},
        {"a percent sign in the name is logged as it is",
         [] { return SendNetworkEventToInit("ti%swlan", 1); },
         255,
         16,
         16,
         [](pid_t p) { return network("ti%swlan", p); },
         {{"SendNetworkEventToInit ifname=ti%swlan, network st=1\n", LOG_DEBUG}}},
        {"upgrade",
         [] { return SendUpgradeEventToInit(); },
         254,
         1024,
         4,
         pid_data,
         {{"SendUpgradeEventToInit.....\n", LOG_DEBUG},
          {"SendUpgradeEventToInit.(pid=%d)....\n", LOG_DEBUG}}},
        {"reset",
         [] { return SendResetEventToInit(); },
         254,
         512,
         4,
         pid_data,
         {{"******Sending Reset  event to Init*****\n", LOG_ERR}}},
        {"shutdown",
         [] { return SendShutdownEventToInit(); },
         254,
         32,
         4,
         pid_data,
         {{"*****Process [pid=%d] Sending shutdown event to Init*****\n", LOG_ERR}}},
        {"restart",
         [] { return SendRestartEventToInit(); },
         254,
         32,
         4,
         pid_data,
         {{"******Sending Restart event to Init*****\n", LOG_ERR}}},
        {"power-on key",
         [] { return SendPowerOnKeyEventToInit(); },
         255,
         8,
         0,
         no_data,
         {{"SendPowerOnKeyEventToInit.....\n", LOG_ERR}}},
        {"power-down key",
         [] { return SendPowerDownKeyEventToInit(); },
         254,
         256,
         0,
         no_data,
         {{"SendPowerDownKeyEventToInit.....\n", LOG_ERR}}},
        {"charging",
         [] { return SendBatteryChargingUpdateEventToInit(3); },
         255,
         2048,
         4,
         [](pid_t) { return data32(le32(3)); },
         {{"SendBatteryChargingUpdateEventToInit(3)\n", LOG_DEBUG}}},
        {"charger disconnected",
         [] { return SendBatteryChargingUpdateEventToInit(0); },
         255,
         2048,
         4,
         [](pid_t) { return data32(le32(0)); },
         {{"******Sending  Charging disconnect event to Init*****\n", LOG_ALERT},
          {"SendBatteryChargingUpdateEventToInit(0)\n", LOG_DEBUG}}},
        {"no data: 32 zero bytes",
         [] { return sendInitCmd(255, 8, 0, nullptr); },
         255,
         8,
         0,
         no_data,
         {}},
        {"bytes past the length are zero",
         [] { return sendInitCmd(254, 1, 3, "abcdefgh"); },
         254,
         1,
         3,
         [](pid_t) { return data32("abc"); },
         {}},
        {"all 32 bytes",
         [] { return sendInitCmd(255, 9, 32, std::string(40, 'x').c_str()); },
         255,
         9,
         32,
         [](pid_t) { return std::string(32, 'x'); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both marks are taken before the child starts, so whatever it causes falls after them,
        // and the cases before it stay out of the counts.
        size_t journal = InitJournal::mark();
        size_t log = Syslog::mark();
        ChildRun run = in_child(c.call);
        EXPECT_EQ(run.result, 0);
        // The command's arrival does not show that no SIGUSR1 will follow. Only after the fence
        // below does a count of 0 mean that none was sent.
        ASSERT_TRUE(InitJournal::wait_for_commands(journal, 1));
        fence();
        auto commands = InitJournal::commands_since(journal);
        ASSERT_EQ(commands.size(), 1u);
        const InitRecord &got = commands[0];
        // The size is the same for every case, whatever its length field says: 32 data bytes and 8
        // for command and length. The message type is not part of it.
        EXPECT_EQ(got.size, 40u);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.command, c.command);
        EXPECT_EQ(got.length, c.length);
        // All 32 bytes are compared, not just the first c.length, so leftovers behind the given
        // data would show.
        EXPECT_EQ(got.data, c.data(run.pid));

        // The type alone decides, not the command. The log line checked at the end must likewise
        // be present for 254 and absent for 255.
        bool signalled = c.type == 254;
        EXPECT_EQ(InitJournal::signals_since(journal, SIGUSR1, run.pid).size(),
                  signalled ? 1u : 0u);
        auto logs = logs_of(log, run.pid);
        for (const auto &[text, level] : c.logs)
            EXPECT_TRUE(logged(logs, with_pid(text, run.pid), level)) << text;
        EXPECT_EQ(logged(logs, "sendInitCmd :sending SIGUSR1 to init\n\r", LOG_DEBUG), signalled);
    }
}

TEST(InitClient, OpensTheQueueOnceAndLogsItsIdentifier) {
    size_t log = Syslog::mark();
    // The results are or-ed, so 0 means that all three calls succeeded. Whichever of them runs
    // first opens the queue, and the others must find it open.
    ChildRun run = in_child(
        [] { return SendPowerOnKeyEventToInit() | SendPowerOnKeyEventToInit() | init_clnt(); });
    EXPECT_EQ(run.result, 0);
    int opened = 0;
    for (const auto &e : logs_of(log, run.pid))
        if (e.text.rfind("init_clnt: msqkey </tmp/initmsgq> initmsqid<", 0) == 0) {
            ++opened;
            EXPECT_EQ(e.level(), LOG_DEBUG);
            // Queue identifiers are system-wide, so the parent, asking with the same key, gets the
            // number the child logged. Flags of 0 look the queue up without creating one.
            int id = msgget(ftok(kQueuePath, 0), 0);
            EXPECT_EQ(e.text, "init_clnt: msqkey </tmp/initmsgq> initmsqid<" + std::to_string(id) +
                                  ">\n\r");
        }
    EXPECT_EQ(opened, 1);
}

TEST(InitClient, RefusedCommandsSendNothing) {
    struct Refusal {
        const char *what;
        std::function<int()> call;
        int result;
        std::string log;
    };
    // These sit just beyond what the wrapper test accepts: 33 bytes where 32 pass, and null data
    // with length 4 where null with length 0 is sent.
    std::vector<Refusal> cases = {
        {"more than 32 bytes", [] { return sendInitCmd(254, 1, 33, std::string(40, 'x').c_str()); },
         -1, "(sendInitCmd Event) data too big len=33\n"},
        {"a negative length", [] { return sendInitCmd(254, 1, -1, "x"); }, -1,
         "(sendInitCmd Event) data too big len=-1\n"},
        {"data missing", [] { return sendInitCmd(254, 1, 4, nullptr); }, -2,
         "(sendInitCmd Event) invalid arg\n"},
        {"no interface name", [] { return SendNetworkEventToInit(nullptr, 0); }, 22,
         "Invalid interface name\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t journal = InitJournal::mark();
        size_t log = Syslog::mark();
        ChildRun run = in_child(c.call);
        EXPECT_EQ(run.result, c.result);
        EXPECT_TRUE(logged(logs_of(log, run.pid), c.log, LOG_ERR));
        // No command is due that could be waited for, so the fence is what gives a wrongly sent
        // signal time to be journaled before the journal is checked.
        fence();
        EXPECT_TRUE(InitJournal::commands_since(journal).empty());
        EXPECT_TRUE(InitJournal::signals_since(journal, SIGUSR1, run.pid).empty());
    }
}

// init not running: its queue, or the file it is keyed on, is missing.
TEST(InitClient, WithoutInitsQueueCommandsReturnTheOpenError) {
    ASSERT_EQ(rename(kQueuePath, "/tmp/initmsgq.away"), 0);
    size_t journal = InitJournal::mark();
    size_t log = Syslog::mark();
    ChildRun upgrade = in_child([] { return SendUpgradeEventToInit(); });
    ChildRun reset = in_child([] { return SendResetEventToInit(); });
    // The file is back before the results are looked at; ftok failed in both children because it
    // needs the file to exist.
    ASSERT_EQ(rename("/tmp/initmsgq.away", kQueuePath), 0);
    // The same failure surfaces differently: the upgrade wrapper returns a code of its own, while
    // the reset wrapper hands on the errno of the open.
    EXPECT_EQ(upgrade.result, -4);
    EXPECT_EQ(reset.result, ENOENT);
    auto logs = logs_of(log, upgrade.pid);
    EXPECT_TRUE(logged(logs, "init_clnt: ftok(/tmp/initmsgq) failed, errno 2\n\r", LOG_ERR));
    EXPECT_TRUE(logged(logs, "Initialization Init event sub system  failed( ret=2)\n", LOG_ERR));
    EXPECT_TRUE(logged(logs, "sending cmd to init failed( ret=2)\n", LOG_ERR));

    // A key file with no queue behind it: the open fails, and the next
    // command, once the queue is there, opens it and goes through.
    ASSERT_EQ(rename(kQueuePath, "/tmp/initmsgq.away"), 0);
    // The new file has another inode than the one moved aside, and ftok builds the key from the
    // inode. So ftok succeeds this time, and it is msgget that finds no queue under the key.
    testbed::write_file(kQueuePath, "");
    // Both sends must come from one process to show that a failed open is not remembered. The pipe
    // holds the child between them until the key file is back.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    auto child = Child::fork([&] {
        int first = SendPowerOnKeyEventToInit();
        char go;
        // Blocks until the parent writes its byte. The 99 tells a broken pipe from a wrong send
        // result, which ends the child with 1.
        if (read(pipe_fds[0], &go, 1) != 1) return 99;
        int second = SendPowerOnKeyEventToInit();
        return first == ENOENT && second == 0 ? 0 : 1;
    });
    // Restoring the file before this entry appears could let the first send succeed. The two
    // earlier children failed in ftok and never logged this text, so the older mark does no harm.
    ASSERT_TRUE(
        Syslog::wait_for(log, "init_clnt: msgget failed, msqkey</tmp/initmsgq>, errno 2\n\r"));
    // The rename replaces the empty file, and with the old inode the old key returns.
    ASSERT_EQ(rename("/tmp/initmsgq.away", kQueuePath), 0);
    ASSERT_EQ(write(pipe_fds[1], "g", 1), 1);
    EXPECT_EQ(child.wait(), 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    ASSERT_TRUE(InitJournal::wait_for_commands(journal, 1));
    auto commands = InitJournal::commands_since(journal);
    // The mark dates from before the first child, so this single command also shows that the
    // upgrade, the reset and the first key event sent nothing.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 8);
}

// The client keeps the identifier it opened; a queue init made anew is not
// looked up again, and the failed send is logged but reported as sent.
TEST(InitClient, AFailedSendIsLoggedAndReportedAsSent) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    size_t log = Syslog::mark();
    auto child = Child::fork([&] {
        // Opens the queue before the parent removes it, so that the later send works with an
        // identifier that has gone stale.
        if (init_clnt() != 0) return 98;
        char go;
        if (read(pipe_fds[0], &go, 1) != 1) return 99;
        return SendPowerDownKeyEventToInit();
    });
    pid_t child_pid = child.pid();
    // The queue may be removed only after the child has opened it; otherwise the child would find
    // the new one and its send would succeed.
    ASSERT_TRUE(Syslog::wait_for(log, "init_clnt: msqkey"));
    size_t journal = InitJournal::mark();
    int old_id = msgget(ftok(kQueuePath, 0), 0);
    ASSERT_EQ(msgctl(old_id, IPC_RMID, nullptr), 0);
    // Once a new queue exists, the child's failure can only come from its old identifier, not from
    // init having no queue.
    ASSERT_TRUE(testbed::wait_until([&] {
        for (const auto &r : InitJournal::since(journal))
            if (r.kind == InitRecord::Queue) return true;
        return false;
    })) << "the init stand-in makes its queue again";
    ASSERT_EQ(write(pipe_fds[1], "g", 1), 1);
    EXPECT_EQ(child.wait(), 0);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    fence();
    // The new queue stayed empty, so the client did not open it and try again. Nor was there a
    // wake-up, although the power-down key is a type-254 command: the signal depends on a
    // successful send.
    EXPECT_TRUE(InitJournal::commands_since(journal).empty());
    EXPECT_TRUE(InitJournal::signals_since(journal, SIGUSR1, child_pid).empty());
    bool failure_logged = false;
    // The search text ends before the number, so any errno will do. With several matches the last
    // one's level would decide.
    for (const auto &e : Syslog::matching(log, "sendInitCmd:msgsnd failed,errno "))
        failure_logged = e.level() == LOG_ERR;
    EXPECT_TRUE(failure_logged);
}

namespace {

// Keeps only the writes of one process, so opening the entry does not count as writing the cookie.
std::vector<Devices::Call> cookie_writes(size_t mark, pid_t pid) {
    std::vector<Devices::Call> out;
    for (auto &c : Devices::since(mark, "klox_cookie"))
        if (c.pid == pid && c.op == "write") out.push_back(std::move(c));
    return out;
}

}  // namespace

TEST(InitClient, PowerOffCookieIsTheBootLoaderActionTwo) {
    ASSERT_TRUE(Devices::loaded());
    struct Case {
        const char *what;
        const char *failing;  // the entry's operation that fails, or null
        int result;
    };
    // A failed open and a failed write give the same -1, so the caller cannot tell a missing entry
    // from one that refuses the text.
    for (const Case &c : {Case{"written", nullptr, 0}, Case{"no entry", "open", -1},
                          Case{"not written", "write", -1}}) {
        SCOPED_TRACE(c.what);
        // Clears the failure set up by the case before, which would otherwise still apply; the
        // reset after the loop does the same for later tests.
        Devices::reset();
        if (c.failing) Devices::fail("klox_cookie", c.failing, EIO);
        size_t mark = Devices::mark();
        ChildRun run = in_child([] { return SetPowerOffCookie(); });
        EXPECT_EQ(run.result, c.result);
        if (!c.failing) {
            auto writes = cookie_writes(mark, run.pid);
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].data, "bl_action 2");
        }
    }
    Devices::reset();
}

// The shutdown command waits for room in init's (full) queue: by then the
// cookie must be written. A restart is the same command without the cookie.
TEST(InitClient, ShutdownWritesTheCookieBeforeItsCommandIsSent) {
    ASSERT_TRUE(Devices::loaded());
    Devices::reset();
    int id = msgget(ftok(kQueuePath, 0), 0);
    ASSERT_GE(id, 0);
    // With init not taking messages, the queue fills up and stays full until release().
    InitJournal::hold();
    // The body has the 40 bytes of a real command, so once no further filler fits, the shutdown
    // command does not fit either.
    struct {
        long type;
        char body[40];
    } filler{255, {}};
    size_t fillers = 0;
    while (msgsnd(id, &filler, sizeof filler.body, IPC_NOWAIT) == 0) ++fillers;
    // EAGAIN means that the queue is full; any other errno would mean the loop ended for a reason
    // that proves nothing about room.
    ASSERT_EQ(errno, EAGAIN);
    ASSERT_GT(fillers, 0u);

    // The fillers were queued before this mark but are journaled only after release(), so they
    // count among the commands after it.
    size_t journal = InitJournal::mark();
    size_t devices = Devices::mark();
    auto child = Child::fork([] { return SendShutdownEventToInit(); });
    pid_t pid = child.pid();
    // The cookie shows up while the command cannot yet be queued. If the send came first, the
    // child would block there and this wait would run out.
    ASSERT_TRUE(testbed::wait_until([&] { return !cookie_writes(devices, pid).empty(); }));
    EXPECT_EQ(cookie_writes(devices, pid)[0].data, "bl_action 2");
    msqid_ds ds{};
    ASSERT_EQ(msgctl(id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.msg_qnum, fillers) << "the command is not in the queue yet";
    EXPECT_TRUE(child.running()) << "the send waits while the queue is full";

    InitJournal::release();
    EXPECT_EQ(child.wait(), 0);
    ASSERT_TRUE(InitJournal::wait_for_commands(journal, fillers + 1));
    auto commands = InitJournal::commands_since(journal);
    // The queue hands messages out in the order they were sent, so the shutdown comes behind all
    // the fillers.
    EXPECT_EQ(commands.back().command, 32);
    EXPECT_EQ(commands.back().data, pid_data(pid));

    // Without the cookie entry the command still goes.
    Devices::fail("klox_cookie", "open", ENOENT);
    // A fresh mark leaves the fillers and the first shutdown behind, so that entry 0 is the
    // command sent without the cookie.
    journal = InitJournal::mark();
    ChildRun shutdown = in_child([] { return SendShutdownEventToInit(); });
    EXPECT_EQ(shutdown.result, 0);
    ASSERT_TRUE(InitJournal::wait_for_commands(journal, 1));
    EXPECT_EQ(InitJournal::commands_since(journal)[0].command, 32);
    Devices::reset();

    devices = Devices::mark();
    journal = InitJournal::mark();
    ChildRun restart = in_child([] { return SendRestartEventToInit(); });
    EXPECT_EQ(restart.result, 0);
    ASSERT_TRUE(InitJournal::wait_for_commands(journal, 1));
    EXPECT_EQ(InitJournal::commands_since(journal)[0].command, 32);
    // Neither the operation nor the pid is filtered here: a restart must not even open the
    // cookie's entry.
    EXPECT_TRUE(Devices::since(devices, "klox_cookie").empty());
}
