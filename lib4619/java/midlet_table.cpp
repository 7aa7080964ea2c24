// The MIDlet state table the Java VM keeps in shared memory: look-ups by
// suite id, whether a MIDlet is open, pausing and resetting.
#include <sys/shm.h>
#include <syslog.h>

#include <atomic>
#include <cstring>

#include "lib4619/common/text.h"
#include "lib4619/java/ipc_key.h"
#include "lib4619/java/jvm_commands.h"
#include "lib4619/java/midlet_state.h"
#include "lib4619/java/services_view.h"

int openedMidletSuiteID = -1;

namespace {

// This process's attachment, made once and kept for the life of the process.
std::atomic<MidletStateTable *> gNtvMdltMgr{nullptr};

constexpr char kSystemSuite[] = "System Application Suite";

// A row as it stood when read: the VM changes the table without a lock, so
// each row is copied once and everything decided on the copy.
struct Row {
    explicit Row(int i) { memcpy(&row, &gNtvMdltMgr.load()->rows[i], sizeof row); }
    bool open() const {
        return row.state == MIDLET_STATE_ACTIVE || row.state == MIDLET_STATE_PAUSED;
    }
    // The name compared with its terminator: a longer name is another suite.
    bool system_suite() const { return memcmp(row.name, kSystemSuite, sizeof kSystemSuite) == 0; }
    MidletStateRow row;
};

// The row's name as a terminated text, even when the VM left no NUL in it.
struct RowName {
    explicit RowName(const MidletStateRow &row) { l4619::copy_field(text, row.name); }
    char text[MIDLET_NAME_LEN + 1];
};

}  // namespace

int JwcGuiMdltMgrShmGet() noexcept {
    int key = l4619::java::get_key('N');
    if (key == -1) {
        syslog(LOG_ERR, "JwcGuiMdltMgrShmGet():get_key():failed");
        return -1;
    }
    int id = shmget(key, sizeof(MidletStateTable), IPC_CREAT | 0666);
    if (id < 0) syslog(LOG_ERR, "JwcGuiMdltMgrShmGet:shmget() failed");
    return id;
}

int JwcGuiInitializeShmem() noexcept {
    if (gNtvMdltMgr.load()) return 0;
    int id = JwcGuiMdltMgrShmGet();
    if (id < 0) {
        syslog(LOG_DEBUG, "JwcGuiInitializeShmem():JwcGuiMdltMgrShmGet():failed");
        return -1;
    }
    void *at = shmat(id, nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) {
        syslog(LOG_ERR, "JwcGuiInitializeShmem():shmat():%m");
        return -1;
    }
    // Two threads may race here; the loser gives its attachment back.
    MidletStateTable *none = nullptr;
    if (!gNtvMdltMgr.compare_exchange_strong(none, static_cast<MidletStateTable *>(at))) shmdt(at);
    return 0;
}

int NtvMdltMgr_GetMdltStateBySuiteID(int id) noexcept {
    if (JwcGuiInitializeShmem() < 0) return -1;
    for (int i = 0; i < MIDLET_TABLE_ROWS; ++i) {
        Row r(i);
        if (r.row.suiteId != id) continue;
        syslog(LOG_DEBUG, "getStateBySuiteID state = <%d> suiteID = <%d>", r.row.state, id);
        return r.row.state;
    }
    return -1;
}

const char *getJWCCardFromSuiteID(const char *id) noexcept {
    int state = id ? NtvMdltMgr_GetMdltStateBySuiteID(l4619::java::suite_number(id)) : -1;
    if (state == MIDLET_STATE_ACTIVE) return "javakeysactive";
    if (state == MIDLET_STATE_PAUSED) return "javakeyspaused";
    return "javakeys";
}

int anyMIDletOpen() noexcept {
    if (JwcGuiInitializeShmem() < 0) return 0;
    int open = 0;
    for (int i = 0; i < MIDLET_TABLE_ROWS; ++i) {
        Row r(i);
        if (!r.open()) continue;
        syslog(LOG_DEBUG, "anyMIDletOpen(): mdltName = <%s> mdltState = <%d>", RowName(r.row).text,
               r.row.state);
        if (r.system_suite()) continue;
        openedMidletSuiteID = r.row.suiteId;
        open = 1;
    }
    return open;
}

int pauseMinimizedMidletsWithRes() noexcept {
    int rc = JwcGuiInitializeShmem();
    if (rc < 0) return rc;
    for (int i = 0; i < MIDLET_TABLE_ROWS; ++i) {
        Row r(i);
        if (r.row.state != MIDLET_STATE_ACTIVE) continue;
        // One pause per resource the suite holds.
        for (const MidletResource &res : r.row.resources)
            if (res.second != -1) rc = jwcGuiPauseWithSuiteIDintParam(r.row.suiteId);
    }
    return rc;
}

void resetMidletStateTable() noexcept {
    syslog(LOG_DEBUG, "Java shutdown in progress so we reset MidletStateTable()");
    if (JwcGuiInitializeShmem() < 0) return;
    MidletStateTable *table = gNtvMdltMgr.load();
    for (MidletStateRow &row : table->rows) {
        int32_t reset = MIDLET_STATE_RESET;
        memcpy(&row.state, &reset, sizeof reset);
    }
}

int jwcReset() noexcept {
    resetMidletStateTable();
    return JwcGuiSendEventToGui(JWC_GUI_MIDLET_PAUSED);
}
