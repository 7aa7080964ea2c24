// The configuration manager stand-in for a benchmark: started from the
// sandbox's test bed programs with the given fixture images (none: an empty
// store), and killed when this goes. The constructor returns once the store
// and its semaphores exist and the fixtures had time to load; a benchmark
// that cannot have them exits with a message.
#pragma once

#include <signal.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class CfgMgrStandin {
  public:
    CfgMgrStandin(const char *who, const std::vector<std::string> &fixtures) {
        const char *bin = getenv("TESTBED_BIN");
        if (!bin) {
            fprintf(stderr, "%s: run me inside testbed/sandbox (scripts/bench does)\n", who);
            exit(2);
        }
        std::vector<std::string> args{std::string(bin) + "/cfgmgr-standin", "--journal",
                                      "/dev/null"};
        for (const auto &f : fixtures) {
            args.push_back("--fixture");
            args.push_back(f);
        }
        std::vector<char *> argv;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int i = 0; i < 2000 && (shmid < 0 || semid < 0); ++i) {
            shmid = shmget(ftok("/tmp", 'y'), 0, 0);
            semid = semget(ftok("/tmp", 'x'), 0, 0);
            usleep(1000);
        }
        if (shmid < 0 || semid < 0) {
            fprintf(stderr, "%s: the stand-in made no store\n", who);
            exit(1);
        }
        usleep(20000);  // let it finish filling before the first reads
    }
    ~CfgMgrStandin() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CfgMgrStandin(const CfgMgrStandin &) = delete;
    CfgMgrStandin &operator=(const CfgMgrStandin &) = delete;

    int shmid = -1;
    int semid = -1;

  private:
    pid_t pid_ = -1;
};
