// A handset process that keeps the personal directory, for the simulated
// handset and for a person at a shell: the owner that creates the block and
// runs its record file task, and the GUI's and other processes' operations.
//
//   dir-client own                   create the block, then keep its record
//                                    file task running until SIGTERM
//   dir-client drop                  remove the block
//   dir-client keypad                the handset's keys as the keypad chart
//   dir-client add FIRST LAST [WORK [HOME [CELL [OTHER]]]]
//   dir-client delete ID
//   dir-client speed-dial N ID PHONE bind speed dial N to phone 0..3 of ID
//   dir-client list [ORDER]          the contacts in first-name (0) or
//                                    last-name (1) order, and the speed dials
//   dir-client search text|keypad QUERY [ORDER]
//   dir-client phone INDEX NUMBER    the contact with that number
//   dir-client flush                 write what waits to be written now
//   dir-client status                the record file task's state
//   dir-client export xml|csv        write the exchange file, print its path
//   dir-client import PATH [MODE [NAMEMATCH]]
//                                    import an exchange file (mode 3 and
//                                    name match 1 unless given)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib4619/directory/directory.h"
#include "lib4619/directory/directory_io.h"
#include "lib4619/store/shstruct.h"

namespace {

const char *const kStates[] = {"not set up", "indexes set up, file not read", "loading",
                               "?",          "in step with the file",         "writing"};

const char *state_name(int state) {
    return state >= 0 && state <= 5 ? kStates[state] : "?";
}

int own() {
    // SIGTERM is taken by sigwait alone, so the task thread never sees it.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    int created = gDir_initVarStruct(1);
    printf("gDir_initVarStruct(1): %d, state %d (%s)\n", created, gDir_get_status(),
           state_name(gDir_get_status()));
    fflush(stdout);
    if (created != 1) return 1;
    int sig;
    sigwait(&term, &sig);
    return 0;
}

int keypad() {
    const char *keys[12] = {"0",       "1",         "abcABC2", "defDEF3",   "ghiGHI4", "jklJKL5",
                            "mnoMNO6", "pqrsPQRS7", "tuvTUV8", "wxyzWXYZ9", "*",       "#"};
    return gDir_update_keypad_chart(keys) == 0 ? 0 : 1;
}

int add(int argc, char **argv) {
    PerdirRecord r;
    memset(&r, 0, sizeof r);
    snprintf(r.firstName, sizeof r.firstName, "%s", argv[2]);
    snprintf(r.lastName, sizeof r.lastName, "%s", argv[3]);
    for (int k = 0; k < 4 && 4 + k < argc; ++k)
        snprintf(r.phone[k], sizeof r.phone[k], "%s", argv[4 + k]);
    uint32_t id = perdir_add_entry(&r);
    printf("added %s %s: item id %u\n", r.firstName, r.lastName, id);
    return id ? 0 : 1;
}

void show_contact(int position, const PerdirRecord &c) {
    printf("%3d  id %-5u %-12s %-12s", position, c.itemId, c.firstName, c.lastName);
    for (int k = 0; k < 4; ++k)
        if (c.phone[k][0])
            printf("  %s %s%s", PERDIR_PHONE_TYPE_STR[k], c.phone[k],
                   k == c.defaultPhone ? " (default)" : "");
    printf("\n");
}

int show_speed_dial(int n, const SpeedDialSlot *entry, const PerdirRecord *c, void *, void *) {
    if (n == 1)
        printf("  speed dial 1: reserved%s\n", entry && entry->slot == 1 ? "" : " (not bound)");
    else if (c)
        printf("  speed dial %d: %s %s, %s phone %s\n", n, c->firstName, c->lastName,
               PERDIR_PHONE_TYPE_STR[entry->phone], c->phone[entry->phone]);
    return 1;
}

int list(int order) {
    int count = perdir_get_count_sorted_item(order);
    printf("%d contacts in %s order\n", count, order ? "last-name" : "first-name");
    for (int pos = 0; pos < count; ++pos) {
        PerdirRecord c;
        if (perdir_get_sorted_item(pos, order, &c)) show_contact(pos, c);
    }
    spddial_walk_list(0, nullptr, nullptr, show_speed_dial);
    return 0;
}

int show_match(const char *, int index, const PerdirRecord *c, int first, int last, int nick,
               int company, void *, void *) {
    printf("  match %d: %s %s (matched: first %d, last %d, nickname %d, company %d)\n", index,
           c->firstName, c->lastName, first, last, nick, company);
    return 1;
}

int search(const char *mode, const char *query, int order) {
    int m = strcmp(mode, "keypad") == 0 ? PERDIR_SEARCH_KEYPAD : PERDIR_SEARCH_TEXT;
    int n = perdir_search_multi_fields(query, m, order, 0, nullptr, nullptr, show_match);
    printf("%s search \"%s\": %d matches\n", mode, query, n);
    return 0;
}

int export_file(const std::string &type) {
    char path[PERDIR_EXPORT_PATH_SIZE];
    perdir_export_to_file(path, type == "csv" ? PERDIR_EXPORT_CSV : PERDIR_EXPORT_XML);
    printf("exported to \"%s\"\n", path);
    return path[0] ? 0 : 1;
}

int import_file(int argc, char **argv) {
    int mode = argc > 3 ? atoi(argv[3]) : PERDIR_IMPORT_MERGE;
    int nameMatch = argc > 4 ? atoi(argv[4]) : 1;
    int n = perdir_import_from_file(argv[2], mode, nameMatch);
    printf("imported %d contacts from %s (mode %d, name match %d)\n", n, argv[2], mode, nameMatch);
    return 0;
}

int usage() {
    fprintf(stderr,
            "usage: dir-client own | drop | keypad | add FIRST LAST [PHONE...] | delete ID"
            " | speed-dial N ID PHONE | list [ORDER] | search text|keypad QUERY [ORDER]"
            " | phone INDEX NUMBER | flush | status | export xml|csv"
            " | import PATH [MODE [NAMEMATCH]]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "own") return own();
    if (cmd == "drop") {
        rm_shstruct(GDIR_KEY, GDIR_SIZE, GDIR_KEY, 1, 0);
        return 0;
    }
    if (cmd == "keypad") return keypad();
    if (cmd == "add" && argc >= 4) return add(argc, argv);
    if (cmd == "delete" && argc == 3) {
        int rc = perdir_delete_entry(static_cast<uint32_t>(strtoul(argv[2], nullptr, 10)));
        printf("deleted: %d\n", rc);
        return rc ? 0 : 1;
    }
    if (cmd == "speed-dial" && argc == 5) {
        int rc = spddial_add_entry(
            atoi(argv[2]), static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)), atoi(argv[4]));
        printf("speed dial %s bound: %d\n", argv[2], rc);
        return rc ? 0 : 1;
    }
    if (cmd == "list") return list(argc > 2 ? atoi(argv[2]) : 0);
    if (cmd == "search" && argc >= 4) return search(argv[2], argv[3], argc > 4 ? atoi(argv[4]) : 0);
    if (cmd == "phone" && argc == 4) {
        PerdirRecord c;
        uint32_t id = perdir_get_info_by_phone(atoi(argv[2]), argv[3], &c);
        if (!id)
            printf("no contact has %s phone %s\n", argv[2], argv[3]);
        else
            show_contact(0, c);
        return id ? 0 : 1;
    }
    if (cmd == "flush") {
        int rc = perdir_flush_to_flash();
        printf("perdir_flush_to_flash: %d, state %d (%s)\n", rc, gDir_get_status(),
               state_name(gDir_get_status()));
        return rc == 0 ? 0 : 1;
    }
    if (cmd == "export" && argc == 3) return export_file(argv[2]);
    if (cmd == "import" && argc >= 3) return import_file(argc, argv);
    if (cmd == "status") {
        int s = gDir_get_status();
        printf("state %d (%s)\n", s, state_name(s));
        return 0;
    }
    return usage();
}
