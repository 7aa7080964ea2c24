// A handset process that keeps calls, for the simulated handset and for a
// person at a shell: drives the call-state block and the call lists through
// the library, as the call-processing process and the GUI do.
//
//   call-client init                       create the block (loads the lists)
//   call-client drop                       remove the block
//   call-client add LIST NUMBER [NAME] [LINE]
//   call-client remove LIST SLOT|newest
//   call-client list LIST                  the entries, newest first
//   call-client first-of-each LIST         the newest entry of each number
//   call-client clear LIST [LINE]
//   call-client duration LIST NUMBER SECONDS
//   call-client flush LIST                 ask for the list's file and write it
//   call-client classify ENTRY ADDRESS PORT
//                                          classify a connection to a server,
//                                          then remove the classification
//   call-client reboot-code [CODE]         read (or store) the reboot code
//
// LIST is 0 missed, 1 placed, 2 received, 3 intercom.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib4619/calls/call_history.h"
#include "lib4619/calls/call_state.h"
#include "lib4619/store/shstruct.h"

namespace {

template <size_t N>
void set_text(char (&field)[N], const char *text) {
    snprintf(field, N, "%s", text);
}

int show(int /*arg*/, int /*list*/, const CidEntry *e, int slot) {
    printf("slot %2d: %-12s %-20s line %d  %4ds  transaction %d\n", slot, e->phone, e->name,
           e->line, e->duration, e->transId);
    return 1;
}

unsigned list_arg(const char *text) {
    return static_cast<unsigned>(strtoul(text, nullptr, 10));
}

int add(unsigned list, const char *number, const char *name, int line) {
    CidEntry e;
    memset(&e, 0, sizeof e);
    e.line = line;
    set_text(e.phone, number);
    set_text(e.name, name);
    set_text(e.lineDirNumber, "5001");
    set_text(e.cpText, number);
    int slot = SIG3GUI_addToCidList(list, &e);
    printf("added %s to list %u: slot %d, %d entries\n", number, list, slot,
           SIG3GUI_getCountFromCidList(list));
    return slot >= 0 ? 0 : 1;
}

int duration(unsigned list, const char *number, int seconds) {
    // The call's key comes from its entry: the newest entry of the number.
    struct Find {
        const char *number;
        CidEntry found;
        bool ok;
    } find{number, {}, false};
    static Find *current;
    current = &find;
    SIG3GUI_iterateCidList(
        [](int, int, const CidEntry *e, int) {
            if (strncmp(e->phone, current->number, sizeof e->phone) != 0) return 1;
            current->found = *e;
            current->ok = true;
            return 0;
        },
        0, list, 0);
    if (!find.ok) {
        printf("no call from %s in list %u\n", number, list);
        return 1;
    }
    find.found.duration = seconds;
    SIG3GUI_updateDurationCidList(list, &find.found);
    printf("the call from %s lasted %d s (in memory until the list is written)\n", number, seconds);
    return 0;
}

int flush(unsigned list) {
    void *address = nullptr;
    int semid = -1;
    if (list > 3 || getGZELPVarPointer(&address, &semid) != 0) return 1;
    static_cast<GZELPVar *>(address)->cidLists[list].header.flush = 1;
    releaseGZELPVarPointer(address, &semid);
    int rc = SIG3GUI_updateCidListToFlash();
    printf("list %u written to flash: %d\n", list, rc);
    return rc == 0 ? 0 : 1;
}

int classify(int entry, const char *server, unsigned port) {
    in_addr address{};
    if (inet_pton(AF_INET, server, &address) != 1) return 2;
    int value = static_cast<int>(address.s_addr);
    SIG3GUI_storeTVNEntry(entry, value, port);
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) return 1;
    printf("connection table entry %d: %s port %u (classifier %d)\n",
           SIG3GUI_FindTVNEntry(value, port), server, port, entry + 11);
    SIG3GUI_setZelpCosInfo(sock, value, port);
    printf("classification removed: %d\n", SIG3GUI_removeZelpCosInfo(value, port));
    close(sock);
    return 0;
}

int usage() {
    fprintf(
        stderr,
        "usage: call-client init | drop | add LIST NUMBER [NAME] [LINE] | remove LIST SLOT|newest"
        " | list LIST | first-of-each LIST | clear LIST [LINE] | duration LIST NUMBER SECONDS"
        " | flush LIST | classify ENTRY ADDRESS PORT | reboot-code [CODE]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "init") {
        int rc = initGZELPVarStruct();
        printf("initGZELPVarStruct: %d\n", rc);
        return rc == 1 ? 0 : 1;
    }
    if (cmd == "drop") {
        rm_shstruct(GZELPVAR_KEY, GZELPVAR_SIZE, GZELPVAR_KEY, 1, 0);
        return 0;
    }
    if (cmd == "reboot-code") {
        if (argc > 2) return SIG3_LastError(0, atoi(argv[2])) == 0 ? 0 : 1;
        printf("reboot code %d\n", SIG3_LastError(1, 0));
        return 0;
    }
    if (argc < 3) return usage();
    unsigned list = list_arg(argv[2]);
    if (cmd == "add" && argc >= 4)
        return add(list, argv[3], argc > 4 ? argv[4] : "", argc > 5 ? atoi(argv[5]) : 1);
    if (cmd == "remove" && argc == 4) {
        unsigned index = strcmp(argv[3], "newest") == 0 ? CID_NEWEST_INDEX : list_arg(argv[3]);
        int freed = SIG3GUI_removeFromCidList(list, nullptr, index);
        printf("removed from list %u: slot %d freed, %d entries\n", list, freed,
               SIG3GUI_getCountFromCidList(list));
        return freed >= 0 ? 0 : 1;
    }
    if (cmd == "list" || cmd == "first-of-each") {
        int filter = cmd == "list" ? 0 : static_cast<int>(CID_FILTER_FIRST_OF_TRANSACTION);
        SIG3GUI_iterateCidList(show, 0, list, filter);
        return 0;
    }
    if (cmd == "clear") {
        int rc =
            argc > 3 ? SIG3GUI_clearCidLineList(list, atoi(argv[3])) : SIG3GUI_clearCidList(list);
        printf("list %u cleared: %d, %d entries\n", list, rc, SIG3GUI_getCountFromCidList(list));
        return 0;
    }
    if (cmd == "duration" && argc == 5) return duration(list, argv[3], atoi(argv[4]));
    if (cmd == "flush") return flush(list);
    if (cmd == "classify" && argc == 5)
        return classify(static_cast<int>(list), argv[3], list_arg(argv[4]));
    return usage();
}
