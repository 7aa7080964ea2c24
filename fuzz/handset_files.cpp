// Fuzz target: the small files and records the library reads from where the
// handset keeps them, whatever they hold: the kernel's memory figures (its
// meminfo and a process's statm), the load history, the network record and
// syslog flash files, the status log the GUI shows, the reboot-code file,
// and the product id in the manufacturing record. Whatever the bytes, each
// text handed out ends within its buffer, a record is taken only whole, and
// the status log keeps its fixed records, the newest first and the old ones
// after it unchanged.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/store.h"
#include "fuzz/support/world.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/config/netrecord.h"
#include "lib4619/gui/messaging.h"
#include "lib4619/system/device_info.h"

namespace {

constexpr char kMeminfo[] = "/tmp/meminfo";
constexpr char kStatm[] = "/tmp/statm";
constexpr char kStatusLog[] = "/var/tmp/StatusMsg";
constexpr size_t kRecord = 105, kRecords = 30;

PhoneCfgStore *store;

// A kernel file stands in for by a file of our own, mounted over it.
bool cover(const char *file, const char *kernel_entry) {
    return fuzz::put_file(file, "", 0, 0644) &&
           mount(file, kernel_entry, nullptr, MS_BIND, nullptr) == 0;
}

void status_log(const std::string &old, const std::string &text) {
    if (!fuzz::put_file(kStatusLog, old.data(), old.size())) return;
    FUZZ_PROMISE(GUI_AddStatusMessage(0, const_cast<char *>(text.c_str())) == 0);
    const std::string now = fuzz::read_file(kStatusLog);
    // The new record, then up to 29 old ones (a short last one zero-padded),
    // and whatever lay beyond them as it was: the file is never truncated.
    size_t old_records = std::min((old.size() + kRecord - 1) / kRecord, kRecords - 1);
    size_t written = (old_records + 1) * kRecord;
    FUZZ_PROMISE(now.size() == std::max(written, old.size()));
    FUZZ_PROMISE(strnlen(now.data(), kRecord) <= kRecord);
    for (size_t r = 0; r < old_records; ++r) {
        std::string was = old.substr(r * kRecord, kRecord);
        was.resize(kRecord, '\0');
        FUZZ_PROMISE(now.compare((r + 1) * kRecord, kRecord, was) == 0);
    }
    if (old.size() > written)
        FUZZ_PROMISE(now.compare(written, std::string::npos, old, written) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/tmp", "/var"});
    fuzz::make_folders("/var/tmp");
    store = fuzz::make_config_store();
    char statm[64];
    snprintf(statm, sizeof statm, "/proc/%d/statm", static_cast<int>(getpid()));
    return store && cover(kMeminfo, "/proc/meminfo") && cover(kStatm, statm) ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange(0, 7);
    const int room = in.ConsumeIntegralInRange(1, 300);
    const bool all = in.ConsumeBool();
    std::string text = in.ConsumeRandomLengthString(300);
    const std::string content = in.ConsumeRemainingBytesAsString();
    std::string buf(static_cast<size_t>(room), 'x');
    switch (which) {
        case 0: {
            if (!fuzz::put_file(kMeminfo, content.data(), content.size(), 0644)) return 0;
            unsigned total = 1, used = 2, free = 3;
            int rc = getSystemMemory(&total, &used, &free);
            FUZZ_PROMISE(rc == 0 || (rc == -1 && total == 1 && used == 2 && free == 3));
            break;
        }
        case 1: {
            if (!fuzz::put_file(kStatm, content.data(), content.size(), 0644)) return 0;
            unsigned vsize = 1, resident = 2;
            int rc =
                getMemUsageByPid(text.c_str(), static_cast<unsigned>(getpid()), &vsize, &resident);
            FUZZ_PROMISE(rc == 0 || (rc == -1 && vsize == 0 && resident == 0));
            break;
        }
        case 2: {
            if (!fuzz::put_file("/etc/loads.hist", content.data(), content.size(), 0644)) return 0;
            int n = getCurrentLoadInfo(buf.data(), room, all);
            FUZZ_PROMISE(n >= 0 && n < room &&
                         strnlen(buf.data(), buf.size()) == static_cast<size_t>(n));
            break;
        }
        case 3: {
            if (!fuzz::put_file("/etc/dhcpc/tiwlan0.cfg", content.data(), content.size(), 0644))
                return 0;
            NetworkConfigRecord rec;
            int rc = readNetworkConfig(&rec, "tiwlan0");
            FUZZ_PROMISE(rc == (content.size() >= sizeof rec ? 0 : -1));
            if (rc == 0) FUZZ_PROMISE(memcmp(&rec, content.data(), sizeof rec) == 0);
            break;
        }
        case 4: {
            if (!fuzz::put_file("/etc/syslogflash.cfg", content.data(), content.size(), 0644))
                return 0;
            SyslogSettings s;
            int rc = readSyslogConfig(&s);
            FUZZ_PROMISE(rc == 0 || rc == -1);
            break;
        }
        case 5:
            status_log(content, text);
            break;
        case 6: {
            if (!fuzz::put_file("/etc/zelprebootcode", content.data(), content.size(), 0644))
                return 0;
            SIG3_LastError(1, 0);
            break;
        }
        default: {
            memset(&store->mfgInfo, 0, sizeof store->mfgInfo);
            memcpy(&store->mfgInfo, content.data(),
                   std::min(content.size(), sizeof store->mfgInfo));
            char *id = nullptr;
            FUZZ_PROMISE(getProductID(&id) == 0 && id == gTheProductID);
            FUZZ_PROMISE(strnlen(gTheProductID, sizeof gTheProductID) < sizeof gTheProductID);
            break;
        }
    }
    return 0;
}
