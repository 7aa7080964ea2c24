// The configuration manager stand-in: creates the configuration store and
// its 16 semaphores, fills the store from fixture images, serves the
// configuration manager's socket, journals every frame with its sender and
// answers the requests that want a reply. Tests (and cfgmgr-ctl) steer it
// through its control socket.
//
//   cfgmgr-standin [--fixture FILE]... [--journal PATH] [--control PATH]
//                  [--reply RESULT] [--no-socket]
//
// --fixture    a fixture image to load (fixture.h), in order
// --journal    where to journal (default /var/log/testbed/cfgmgr.journal)
// --control    the control socket (default /run/cfgmgr-standin.ctl)
// --reply      the result of replies until a test chooses another (default 0)
// --no-socket  create the store but serve no /var/cfgmgr.sd: a configuration
//              manager that is not reachable
//
// Control commands (one line each, answered "ok ..." or "error ..."):
//   ping                 alive?
//   sync                 reads what clients sent so far, then answers
//   drop [PID]           closes the connections of PID (default: all)
//   reply RESULT         the result of the replies from now on
//   hold N / release N   takes or gives back section N's semaphore
//   set FIXTURE-LINE     writes one field, as a fixture line
//   load FILE            loads a fixture image
//   clear                zeroes the whole store
//   status               the store's and semaphores' ids, keys and values
//   quit                 ends the stand-in (the store stays, as on the handset)
//   reply-to TYPE RESULT the result of one request type's replies (requests.h)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "testbed/peers/cfgmgr/dispatch.h"
#include "testbed/peers/cfgmgr/fixture.h"
#include "testbed/peers/cfgmgr/journal.h"
#include "testbed/peers/cfgmgr/layout.h"
#include "testbed/peers/cfgmgr/requests.h"
#include "testbed/peers/cfgmgr/server.h"
#include "testbed/peers/cfgmgr/store.h"

namespace {

struct Options {
    std::vector<std::string> fixtures;
    std::string journal = "/var/log/testbed/cfgmgr.journal";
    std::string control = "/run/cfgmgr-standin.ctl";
    int reply = 0;
    bool serve = true;
};

[[noreturn]] void usage() {
    fprintf(stderr,
            "usage: cfgmgr-standin [--fixture FILE]... [--journal PATH] [--control PATH]\n"
            "                      [--reply RESULT] [--no-socket]\n");
    exit(2);
}

Options parse(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--fixture") o.fixtures.push_back(value());
        else if (a == "--journal") o.journal = value();
        else if (a == "--control") o.control = value();
        else if (a == "--reply") o.reply = atoi(value().c_str());
        else if (a == "--no-socket") o.serve = false;
        else usage();
    }
    return o;
}

bool section_number(const std::vector<std::string> &args, int &n) {
    if (args.size() != 1) return false;
    char *end = nullptr;
    long v = strtol(args[0].c_str(), &end, 10);
    if (*end || v < 0 || v >= standin::kSemaphores) return false;
    n = static_cast<int>(v);
    return true;
}

std::string join(const std::vector<std::string> &args) {
    std::string s;
    for (const auto &a : args) s += (s.empty() ? "" : " ") + a;
    return s;
}

void add_commands(standin::Server &server, standin::Store &store, standin::Journal &journal,
                  standin::Dispatcher &dispatcher) {
    using Args = std::vector<std::string>;
    server.add_command("ping", [](const Args &) { return std::string("ok"); });
    server.add_command("sync", [&](const Args &) {
        server.drain_clients();
        return std::string("ok");
    });
    server.add_command("drop", [&](const Args &a) {
        server.drain_clients();
        pid_t pid = a.empty() ? 0 : static_cast<pid_t>(atoi(a[0].c_str()));
        return "ok dropped " + std::to_string(server.drop_clients(pid));
    });
    server.add_command("reply", [&](const Args &a) {
        if (a.size() != 1) return std::string("error reply RESULT");
        dispatcher.set_default_result(atoi(a[0].c_str()));
        return "ok replies carry " + a[0];
    });
    server.add_command("hold", [&](const Args &a) {
        int n;
        if (!section_number(a, n)) return std::string("error hold 0..15");
        if (!store.hold(n)) return "error semop: " + std::string(strerror(errno));
        journal.section("hold", n);
        return "ok holding section " + std::to_string(n);
    });
    server.add_command("release", [&](const Args &a) {
        int n;
        if (!section_number(a, n)) return std::string("error release 0..15");
        if (!store.release(n)) return "error semop: " + std::string(strerror(errno));
        journal.section("release", n);
        return "ok released section " + std::to_string(n);
    });
    server.add_command("set", [&](const Args &a) {
        std::string why;
        if (!standin::apply_fixture_line(store.bytes(), join(a), why)) return "error " + why;
        return std::string("ok");
    });
    server.add_command("load", [&](const Args &a) {
        if (a.size() != 1) return std::string("error load FILE");
        int count = 0;
        std::string why;
        if (!standin::load_fixture(store.bytes(), a[0], count, why)) return "error " + why;
        return "ok " + std::to_string(count) + " fields";
    });
    server.add_command("clear", [&](const Args &) {
        memset(store.bytes(), 0, standin::kStoreSize);
        return std::string("ok");
    });
    server.add_command("status", [&](const Args &) {
        char text[160];
        snprintf(text, sizeof text, "ok store key 0x%08x id %d size %zu; semaphores key 0x%08x id %d:",
                 static_cast<unsigned>(store.store_key()), store.shmid(), standin::kStoreSize,
                 static_cast<unsigned>(store.semaphore_key()), store.semid());
        std::string s = text;
        for (int n = 0; n < standin::kSemaphores; ++n) s += " " + std::to_string(store.semaphore_value(n));
        return s;
    });
    server.add_command("quit", [&](const Args &) {
        server.stop();
        return std::string("ok");
    });
}

}  // namespace

int main(int argc, char **argv) {
    Options opt = parse(argc, argv);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    try {
        standin::Store store;
        printf("cfgmgr-standin: created the configuration store: %zu bytes of shared memory "
               "(key 0x%08x) and %d semaphores, each at 1 (key 0x%08x)\n",
               standin::kStoreSize, static_cast<unsigned>(store.store_key()), standin::kSemaphores,
               static_cast<unsigned>(store.semaphore_key()));
        for (const auto &f : opt.fixtures) {
            int count = 0;
            std::string why;
            if (!standin::load_fixture(store.bytes(), f, count, why)) {
                fprintf(stderr, "cfgmgr-standin: %s\n", why.c_str());
                return 1;
            }
            printf("cfgmgr-standin: loaded %d fields from %s\n", count, f.c_str());
        }
        standin::Journal journal(opt.journal);
        standin::Dispatcher dispatcher;
        dispatcher.set_default_result(opt.reply);
        standin::Server server(journal, dispatcher);
        add_commands(server, store, journal, dispatcher);
        standin::add_request_handling(server, dispatcher);
        if (opt.serve) {
            server.listen_clients(standin::kServerPath);
            printf("cfgmgr-standin: serving %s, journaling to %s\n", standin::kServerPath,
                   opt.journal.c_str());
        }
        server.listen_control(opt.control);
        server.run();
    } catch (const std::exception &e) {
        fprintf(stderr, "cfgmgr-standin: %s\n", e.what());
        return 1;
    }
    return 0;
}
