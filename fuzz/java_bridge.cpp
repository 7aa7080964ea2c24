// Fuzz target: the Java VM's MIDlet state table and the phone services
// entries as the bridge reads them, both shared memory that other processes
// write without a lock (a name may fill its field, a count may say
// anything), through the look-ups, the pausing of minimized suites, the
// reset and the launch of a suite. The command channel to the VM is the one
// part stood in for: each command is taken as sent. Whatever the rows hold,
// a state look-up gives the first row's state for the id, a MIDlet counts as
// open exactly when a row other than the system suite is open or paused,
// one pause goes out per resource in use of every open suite, and every
// command is a terminated text of delimited fields within its 256 bytes.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/check.h"
#include "fuzz/support/store.h"
#include "fuzz/support/world.h"
#include "lib4619/java/jvm_commands.h"
#include "lib4619/java/midlet_state.h"

namespace {

std::vector<std::string> sent;  // the commands, as texts

MidletStateTable *table;
PhoneCfgStore *store;

constexpr char kSystemSuite[] = "System Application Suite";

// A text field as another process may leave it: its bytes, a NUL perhaps
// missing.
template <size_t N>
void fill(char (&field)[N], FuzzedDataProvider &in) {
    std::string s = in.ConsumeRandomLengthString(N);
    memset(field, 0, N);
    memcpy(field, s.data(), s.size());
}

void fill_row(MidletStateRow &row, FuzzedDataProvider &in) {
    static const int32_t kStates[] = {MIDLET_STATE_RESET, MIDLET_STATE_ACTIVE, MIDLET_STATE_PAUSED,
                                      1};
    row.state =
        in.ConsumeBool() ? kStates[in.ConsumeIntegralInRange(0, 3)] : in.ConsumeIntegral<int32_t>();
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        memcpy(row.name, kSystemSuite, sizeof kSystemSuite);
    else
        fill(row.name, in);
    row.suiteId = in.ConsumeIntegralInRange(-2, 40);
    for (MidletResource &r : row.resources) {
        r.first = in.ConsumeIntegral<int32_t>();
        r.second = in.ConsumeBool() ? -1 : in.ConsumeIntegral<int32_t>();
    }
}

void fill_services(ServicesSettings &s, FuzzedDataProvider &in) {
    memset(&s, 0, sizeof s);
    s.numOfServices =
        in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 4) : in.ConsumeIntegral<int>();
    for (int i = in.ConsumeIntegralInRange(0, 4); i > 0; --i) {
        ServiceEntry &e = s.services[in.ConsumeIntegralInRange(0, MAX_SERVICES - 1)];
        e.category = in.ConsumeBool() ? 1 : in.ConsumeIntegral<int32_t>();
        fill(e.displayName, in);
        fill(e.url, in);
        fill(e.version, in);
        fill(e.id, in);
    }
}

std::string suite_text(FuzzedDataProvider &in) {
    if (in.ConsumeBool()) return std::to_string(in.ConsumeIntegralInRange(-2, 40));
    return in.ConsumeRandomLengthString(300);
}

// What the table says, from the rows as they stand.
int state_of(int id) {
    for (const MidletStateRow &row : table->rows)
        if (row.suiteId == id) return row.state;
    return -1;
}

bool open(const MidletStateRow &row) {
    return row.state == MIDLET_STATE_ACTIVE || row.state == MIDLET_STATE_PAUSED;
}

int expected_pauses() {
    int n = 0;
    for (const MidletStateRow &row : table->rows)
        if (row.state == MIDLET_STATE_ACTIVE)
            for (const MidletResource &r : row.resources) n += r.second != -1;
    return n;
}

bool any_open(int32_t *last) {
    bool found = false;
    for (const MidletStateRow &row : table->rows)
        if (open(row) && memcmp(row.name, kSystemSuite, sizeof kSystemSuite) != 0) {
            found = true;
            *last = row.suiteId;
        }
    return found;
}

}  // namespace

// The command channel: the VM's side of it is outside, and each command
// would cost a pause and a connection.
int JwcGuiSendCmdToJVM(const char *command, int length) noexcept {
    FUZZ_PROMISE(command && length == JWC_CMD_SIZE);
    size_t n = strnlen(command, JWC_CMD_SIZE);
    FUZZ_PROMISE(n < JWC_CMD_SIZE && n > 0);
    for (size_t i = n; i < JWC_CMD_SIZE; ++i) FUZZ_PROMISE(command[i] == '\0');
    sent.emplace_back(command, n);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/tmp", "/var"});
    fuzz::make_folders("/var/log");
    fuzz::make_folders("/var/tmp");
    store = fuzz::make_config_store();
    if (!store || JwcGuiInitializeShmem() != 0) return 1;
    void *at = shmat(JwcGuiMdltMgrShmGet(), nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) return 1;
    table = static_cast<MidletStateTable *>(at);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    for (MidletStateRow &row : table->rows) fill_row(row, in);
    fill_services(store->services, in);
    sent.clear();

    for (int ops = 0; in.remaining_bytes() > 0 && ops < 8; ++ops) {
        const size_t before = sent.size();
        switch (in.ConsumeIntegralInRange(0, 5)) {
            case 0: {
                int id = in.ConsumeIntegralInRange(-2, 40);
                FUZZ_PROMISE(NtvMdltMgr_GetMdltStateBySuiteID(id) == state_of(id));
                break;
            }
            case 1: {
                int32_t last = -1;
                bool expected = any_open(&last);
                FUZZ_PROMISE(anyMIDletOpen() == (expected ? 1 : 0));
                if (expected) FUZZ_PROMISE(openedMidletSuiteID == last);
                break;
            }
            case 2:
                pauseMinimizedMidletsWithRes();
                FUZZ_PROMISE(static_cast<int>(sent.size() - before) == expected_pauses());
                for (size_t i = before; i < sent.size(); ++i)
                    FUZZ_PROMISE(sent[i].rfind("pauseWID|", 0) == 0 && sent[i].back() == '|');
                break;
            case 3: {
                std::string id = suite_text(in);
                std::string card = getJWCCardFromSuiteID(id.c_str());
                FUZZ_PROMISE(card == "javakeys" || card == "javakeysactive" ||
                             card == "javakeyspaused");
                break;
            }
            case 4: {
                std::string id = suite_text(in);
                int32_t last = -1;
                int rc = JwcGuiRequestDisplayMidlet(id.c_str());
                FUZZ_PROMISE(rc == 0 || rc == -1 || rc == -2);
                // Refused only while another MIDlet is open.
                if (rc == -2) FUZZ_PROMISE(any_open(&last) && sent.size() == before);
                for (size_t i = before; i < sent.size(); ++i)
                    FUZZ_PROMISE(sent[i].rfind("resumeWID|", 0) == 0 ||
                                 sent[i].rfind("launch|", 0) == 0 ||
                                 sent[i].rfind("installAndLaunch|", 0) == 0);
                break;
            }
            default:
                resetMidletStateTable();
                for (const MidletStateRow &row : table->rows)
                    FUZZ_PROMISE(row.state == MIDLET_STATE_RESET);
                break;
        }
    }
    return 0;
}
