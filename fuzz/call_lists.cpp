// Fuzz target: the call lists in the call-state block, damaged the way any
// process holding the block could leave them (heads, free chains, next
// links, counts and in-use marks pointing anywhere, texts filling their
// fields), under every list operation the call-processing side and the GUI
// make. Whatever the lists hold, every walk ends, the iteration visits at
// most the 99 slots, the file of each list keeps its layout (one version
// line, 99 entry lines at their places that each parse), and a cleared
// list is whole again.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/check.h"
#include "fuzz/support/world.h"
#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_log_format.h"
#include "lib4619/calls/call_state.h"

using namespace l4619::calls;

namespace {

// Indexed by list number, so the order must match that of cidLists in the block.
constexpr const char *kFiles[CID_LIST_COUNT] = {"/etc/missedcalls.log", "/etc/placedcalls.log",
                                                "/etc/recvedcalls.log", "/etc/intcomcalls.log"};

// The live shared segment the list operations work on, so damage written through this pointer is
// what they meet.
GZELPVar *block;
std::unique_ptr<GZELPVar> pristine;  // the block and the files as the creator left them
std::string pristine_files[CID_LIST_COUNT];

// Draws up to N bytes, so a text can take the whole field and leave no terminating NUL; a shorter
// one is followed by zeros.
template <size_t N>
void fill(char (&field)[N], FuzzedDataProvider &in) {
    std::string s = in.ConsumeRandomLengthString(N);
    memset(field, 0, N);
    memcpy(field, s.data(), s.size());
}

// The narrow range straddles both ends of the valid slots 0 to 98, so near misses such as -1 and
// 99 turn up often; the other branch gives any 32-bit value.
int32_t slot_value(FuzzedDataProvider &in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 100) : in.ConsumeIntegral<int32_t>();
}

// Makes one kind of damage per call; repeated calls on the same list add up. Setting
// entries[3].next to 3, for instance, makes a chain that never ends by itself.
void damage(CidList &list, FuzzedDataProvider &in) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            list.header.head = slot_value(in);
            break;
        case 1:
            list.header.freeHead = slot_value(in);
            break;
        case 2:
            list.header.count = in.ConsumeIntegral<uint8_t>();
            break;
        case 3: {
            CidEntry &e = list.entries[in.ConsumeIntegralInRange<int>(0, CID_MAX_INDEX)];
            // These three are drawn independently, so a slot can be marked in use while its links
            // say otherwise.
            e.next = slot_value(in);
            e.slotIndex = slot_value(in);
            e.inUse = in.ConsumeIntegral<uint16_t>();
            break;
        }
        case 4: {
            CidEntry &e = list.entries[in.ConsumeIntegralInRange<int>(0, CID_MAX_INDEX)];
            fill(e.phone, in);
            fill(e.name, in);
            fill(e.s_phone, in);
            e.line = in.ConsumeIntegral<int32_t>();
            e.duration = in.ConsumeIntegral<int32_t>();
            break;
        }
        default:
            list.header.majorVersion = in.ConsumeIntegral<int32_t>();
            break;
    }
}

// Builds the caller's record for an operation. Its links are as arbitrary as those in a damaged
// list, and its texts may lack a NUL. The order of the draws fixes how input bytes map to fields,
// so changing it gives saved inputs another meaning.
CidEntry record(FuzzedDataProvider &in) {
    CidEntry e{};
    e.line = in.ConsumeIntegralInRange(-1, 9);
    fill(e.phone, in);
    fill(e.name, in);
    fill(e.a_phone, in);
    fill(e.s_phone, in);
    e.duration = in.ConsumeIntegral<int32_t>();
    e.blfStale = in.ConsumeIntegralInRange(0, 1);
    e.next = slot_value(in);
    e.slotIndex = slot_value(in);
    e.cpValue400 = in.ConsumeIntegral<int32_t>();
    return e;
}

// Counts the callbacks of one iteration; it must be set to 0 before each, as the callback only
// adds to it.
int visits;
int count_visit(int, int, const CidEntry *, int slot) {
    FUZZ_PROMISE(slot >= 0 && slot <= CID_MAX_INDEX);
    ++visits;
    return 1;
}

// The list's file keeps its fixed layout, whatever the list held: one
// version line, then 99 entry lines at their places, each of which parses.
void check_file(unsigned list) {
    const std::string file = fuzz::read_file(kFiles[list]);
    // The exact size comes first because the checks below index the text at fixed offsets.
    FUZZ_PROMISE(file.size() == kCallLogSize);
    FUZZ_PROMISE(file.compare(0, 6, "vers: ") == 0 && file[kVersionLineLen - 1] == '\n');
    for (int slot = 0; slot < CID_MAX_ENTRIES; ++slot) {
        CidEntry entry;
        FUZZ_PROMISE(parse_entry_line(file.data() + entry_offset(slot), kEntryLineLen, entry));
    }
}

// Expects an empty list whose free chain holds each slot exactly once. Since no slot may repeat
// and all lie in 0 to 98, counting 99 of them proves that none is lost.
void check_sound(const CidList &list) {
    FUZZ_PROMISE(list.header.head == CID_NO_ENTRY && list.header.count == 0);
    bool seen[CID_MAX_ENTRIES] = {};
    int free_slots = 0;
    for (int32_t s = list.header.freeHead; s != CID_NO_ENTRY; s = list.entries[s].next) {
        // The range test must stand before seen[s], which it keeps in bounds. The seen test
        // catches loops: a chain 0, 1, 0 fails at its third step.
        FUZZ_PROMISE(s >= 0 && s <= CID_MAX_INDEX && !seen[s]);
        seen[s] = true;
        ++free_slots;
    }
    FUZZ_PROMISE(free_slots == CID_MAX_ENTRIES);
}

}  // namespace

// Creates the block and the files once, then keeps a copy of both for the start of every input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::enter_world({"/etc", "/var"});
    fuzz::make_folders("/var/tmp");
    if (initGZELPVarStruct() != 1) return 1;
    // Size 0 and no flags attach to the segment just made and never create one. If shmget fails,
    // its -1 makes shmat fail too, so the one check below covers both.
    void *at = shmat(shmget(GZELPVAR_KEY, 0, 0), nullptr, 0);
    if (at == reinterpret_cast<void *>(-1)) return 1;
    block = static_cast<GZELPVar *>(at);
    pristine.reset(new GZELPVar);
    memcpy(pristine.get(), block, sizeof *block);
    for (unsigned list = 0; list < CID_LIST_COUNT; ++list)
        pristine_files[list] = fuzz::read_file(kFiles[list]);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Block and files are restored together, so an input's result does not depend on the inputs
    // before it and the two agree before the damage starts.
    memcpy(block, pristine.get(), sizeof *block);
    for (unsigned list = 0; list < CID_LIST_COUNT; ++list)
        fuzz::put_file(kFiles[list], pristine_files[list].data(), pristine_files[list].size(),
                       0644);
    // With a count of 0 the lists stay whole, so the operations are also tried on undamaged ones.
    for (int n = in.ConsumeIntegralInRange(0, 24); n > 0; --n)
        damage(block->cidLists[in.ConsumeIntegralInRange<int>(0, CID_LIST_COUNT - 1)], in);

    // Stops after 16 operations or when the input is used up. Later operations meet whatever the
    // earlier ones left, without a restore in between.
    for (int ops = 0; in.remaining_bytes() > 0 && ops < 16; ++ops) {
        const unsigned list =
            in.ConsumeIntegralInRange<unsigned>(0, CID_LIST_COUNT);  // 4: a bad list
        // Indexes 99 to 120 lie past the last slot, so the operations also get positions that no
        // list can have.
        const unsigned index =
            in.ConsumeBool() ? CID_NEWEST_INDEX : in.ConsumeIntegralInRange<unsigned>(0, 120);
        // Drawn for every operation, even those that take no record, so the bytes before the
        // operation's number are consumed the same way each time.
        CidEntry rec = record(in);
        CidEntry out;
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0: {
                // -1 is allowed as a result beside the slots 0 to 98.
                int slot = SIG3GUI_addToCidList(list, &rec);
                FUZZ_PROMISE(slot >= -1 && slot <= CID_MAX_INDEX);
                break;
            }
            case 1:
                SIG3GUI_removeFromCidList(list, &out, index);
                break;
            case 2:
                SIG3GUI_replaceLastInCidList(list, &rec, 0);
                break;
            case 3:
                SIG3GUI_clearCidLineList(list, in.ConsumeIntegralInRange(0, 9));
                break;
            case 4:
                SIG3GUI_getCidFromCidList(list, &out, index);
                break;
            case 5:
                // The bound of 99 visits holds even when the damaged links form a loop, which an
                // unbounded walk would follow forever.
                visits = 0;
                SIG3GUI_iterateCidList(count_visit, 0, list, in.ConsumeIntegral<int>());
                FUZZ_PROMISE(visits <= CID_MAX_ENTRIES);
                break;
            case 6:
                SIG3GUI_updateDurationCidList(list, &rec);
                break;
            case 7:
                SIG3GUI_resetBlfStale(list, in.ConsumeIntegral<int>());
                break;
            case 8:
                // List 4 would index past cidLists, so no flag is set for it, but the update below
                // still runs.
                if (list < CID_LIST_COUNT) block->cidLists[list].header.flush = 1;
                SIG3GUI_updateCidListToFlash();
                break;
            default:
                // A bad list is left out here because check_sound needs a real one to look at.
                if (list >= CID_LIST_COUNT) break;
                SIG3GUI_clearCidList(list);
                check_sound(block->cidLists[list]);
                break;
        }
        // Runs after every operation, including those that only read, so the file must be whole at
        // each step and not just at the end. List 4 has no file.
        if (list < CID_LIST_COUNT) check_file(list);
    }
    return 0;
}
