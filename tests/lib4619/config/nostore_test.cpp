// Before the configuration manager has made the store: accessors log, fail
// and leave the caller's buffer alone, and attach once the store appears.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "lib4619/config/store.h"
#include "tests/lib4619/config/standin.h"

namespace {

using testbed::Syslog;

bool all_bytes(const void *p, size_t n, unsigned char v) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != v) return false;
    return true;
}

std::vector<std::string> texts_since(size_t mark) {
    Syslog::sync();
    std::vector<std::string> out;
    for (const auto &e : Syslog::since(mark))
        if (e.text.rfind("testbed-sync ", 0) != 0) out.push_back(e.text);
    return out;
}

TEST(NoStore, AccessorsLogFailAndAttachOnceTheStoreAppears) {
    // Nothing at all yet.
    size_t mark = Syslog::mark();
    MiscSettings m;
    memset(&m, 0xa5, sizeof m);
    EXPECT_EQ(getMiscSettings(&m), 0);
    EXPECT_TRUE(all_bytes(&m, sizeof m, 0xa5));
    EXPECT_EQ(texts_since(mark),
              (std::vector<std::string>{"getCfgShm:shmget failed. Err: No such file or directory\n",
                                        "Unable to initialize the shared memory\n"}));
    auto errors = Syslog::matching(mark, "Unable to initialize");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level(), LOG_ERR);

    mark = Syslog::mark();
    EXPECT_EQ(setMiscSettings(&m), 0);
    unsigned char elem[8];
    EXPECT_EQ(getMfgInfoElem(0x02, elem), -1);
    MfgInfo info;
    EXPECT_EQ(getMfgInfo(&info), 0);
    Syslog::sync();
    EXPECT_EQ(Syslog::matching(mark, "Unable to initialize the shared memory\n").size(), 3u)
        << "every call tries again";

    // A segment without its semaphores: attached, but the accessor fails
    // until the semaphores exist.
    int early = shmget(ftok("/tmp", 'y'), CFG_STORE_SIZE, IPC_CREAT | 0666);
    ASSERT_GE(early, 0);
    mark = Syslog::mark();
    EXPECT_EQ(getMiscSettings(&m), 0);
    EXPECT_TRUE(all_bytes(&m, sizeof m, 0xa5));
    EXPECT_EQ(texts_since(mark), (std::vector<std::string>{"libcfg semget failed: No such file or directory\n",
                                                            "Unable to initialize the shared memory\n"}));
    // That segment goes; the process lets go of it and the real one comes.
    ASSERT_EQ(shmctl(early, IPC_RMID, nullptr), 0);
    EXPECT_EQ(cleanup(), 1);

    testbed::CfgMgrStandin::Options o;
    o.fixtures.push_back(cfgtest::handset_fixture());
    o.serve_socket = false;  // and the manager's socket is not up either
    testbed::CfgMgrStandin standin(o);
    mark = Syslog::mark();
    ASSERT_EQ(getMiscSettings(&m), 1);
    EXPECT_STREQ(m.greetingMsg, "Welcome");
    EXPECT_TRUE(texts_since(mark).empty());

    // A change whose notice cannot be delivered is stored all the same.
    m.networkLedEnabled = 0;
    mark = Syslog::mark();
    EXPECT_EQ(setMiscSettings(&m), 1);
    EXPECT_EQ(standin.i32("misc", 0, 100), 0);
    std::string path = "/var/libcfg." + std::to_string(getpid()) + ".sd";
    EXPECT_EQ(texts_since(mark),
              (std::vector<std::string>{"libcfg send message type: 1 event: 5\n",
                                        "libcfg successfully bound to " + path + "\n",
                                        "libcfg Unable to connect to cfgmgr: No such file or directory"}));
    EXPECT_FALSE(testbed::file_exists(path)) << "the client path goes with the failed connect";
}

}  // namespace
