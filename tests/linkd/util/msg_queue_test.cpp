// The queue table: which key each slot gets, who may use a queue created, and
// the results and log lines of a queue that is missing or cannot be made.
#include "linkd/util/msg_queue.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <syslog.h>

#include <string>

#include "testbed/lib/testbed.h"

using testbed::Syslog;

namespace {

// System V queues outlive the process that made them, so they must be removed by hand. The letters
// a to l cover the twelve slots, and msgget without IPC_CREAT only finds a queue, so a missing one
// is skipped.
void remove_all_queues() {
    for (char letter = 'a'; letter <= 'l'; ++letter) {
        int id = msgget(ftok("/tmp", letter), 0);
        if (id != -1) msgctl(id, IPC_RMID, nullptr);
    }
}

// Clears the queues on both sides of a test: before it, so that leftovers do not pass for queues
// just created, and after it, so that none stay in the system.
class MsgQueue : public ::testing::Test {
  protected:
    void SetUp() override { remove_all_queues(); }
    void TearDown() override { remove_all_queues(); }
};

TEST_F(MsgQueue, EachSlotIsKeyedByItsLetterAndOnlyOwnerAndGroupMayUseIt) {
    // In slot order: the position in this list is the slot number, and there must be a name for
    // every slot up to MSG_QUEUE_COUNT.
    const char *names[] = {"DHCP_PROC_MESSAGE_QUE", "DHCP_GET_MESSAGE_QUE",  "DHCP_RET_MESSAGE_QUE",
                           "CLRTFTP_RET_MESSAGE_QUE", "INETD_MESSAGE_QUE",   "TFTP_MESSAGE_QUE",
                           "TFTP_RSP_QUE",          "VQN_RSP_QUE",           "VQN_MESSAGE_QUE",
                           "DNS_PROC_MESSAGE_QUE",  "DNS_QUERY_MESSAGE_QUE", "PING_RSP_QUE"};
    for (int slot = 0; slot < MSG_QUEUE_COUNT; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_STREQ(msgQueueTable[slot].name, names[slot]);
        int id = -2;
        ASSERT_EQ(createMsgQueue("test", slot, &id), 0);
        // Slot 0 gives letter a and slot 11 letter l. The key also depends on the file identity of
        // /tmp, so it is computed here rather than written as a constant.
        EXPECT_EQ(id, msgget(ftok("/tmp", 'a' + slot), 0));
        msqid_ds ds{};
        ASSERT_EQ(msgctl(id, IPC_STAT, &ds), 0);
        EXPECT_EQ(ds.msg_perm.mode & 0777, 0660u);

        // Starts at -2, which msgget never returns, so an id left unset cannot look like a result.
        int again = -2;
        EXPECT_EQ(createMsgQueue("test", slot, &again), 0) << "an existing queue is found";
        EXPECT_EQ(again, id);
        int opened = -2;
        EXPECT_EQ(openMsgQueue("test", slot, &opened), 0);
        EXPECT_EQ(opened, id);
    }
}

TEST_F(MsgQueue, AMissingQueueIsTheErrnoOfTheOpenAndIsLogged) {
    size_t mark = Syslog::mark();
    // Any value but -1 would do: the check below then shows that a failed open overwrites it.
    int id = 5;
    EXPECT_EQ(openMsgQueue("inetdDhcpGet", DHCP_GET_MESSAGE_QUE, &id), ENOENT);
    EXPECT_EQ(id, -1);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "inetdDhcpGet()");
    ASSERT_EQ(lines.size(), 1u);
    char key[16];
    // The log gives the key in hex without a prefix. This queue is slot 1, hence letter b.
    snprintf(key, sizeof key, "%0x", static_cast<unsigned>(ftok("/tmp", 'b')));
    EXPECT_EQ(lines[0].text, "inetdDhcpGet():msgget(DHCP_GET_MESSAGE_QUE_key=" + std::string(key) +
                                 "):failed due to the following reason No such file or directory.");
    EXPECT_EQ(lines[0].level(), LOG_WARNING);
}

TEST_F(MsgQueue, DestroyRemovesTheQueueAndSaysSoWhenThereIsNone) {
    int id = -1;
    ASSERT_EQ(createMsgQueue("init", TFTP_RSP_QUE, &id), 0);
    EXPECT_EQ(destroyIPCID("destroyMessageQues", TFTP_RSP_QUE), 0);
    // Slot 6 has letter g; the lookup outside the table's own functions shows that the queue is
    // really gone.
    EXPECT_EQ(msgget(ftok("/tmp", 'g'), 0), -1);

    size_t mark = Syslog::mark();
    EXPECT_EQ(destroyIPCID("destroyMessageQues", TFTP_RSP_QUE), ENOENT);
    Syslog::sync();
    auto lines = Syslog::matching(mark, "destroyIPCID");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text,
              "destroyMessageQues():destroyIPCID(TFTP_RSP_QUE): Couldn't retrieve the associated msgid");
    EXPECT_EQ(lines[0].level(), LOG_INFO);
}

TEST_F(MsgQueue, ASlotOutsideTheTableIsRefused) {
    // The slot equal to the count is the first one past the table's end.
    for (int slot : {-1, int{MSG_QUEUE_COUNT}, 1000}) {
        int id = 7;
        EXPECT_EQ(createMsgQueue("test", slot, &id), EINVAL);
        EXPECT_EQ(openMsgQueue("test", slot, &id), EINVAL);
        EXPECT_EQ(destroyIPCID("test", slot), EINVAL);
        // Unlike a missing queue, which stores -1, a refused slot leaves the caller's id alone.
        EXPECT_EQ(id, 7) << "nothing stored";
    }
}

}  // namespace
