// Test side of the init stand-in (process 1 of the sandbox): what it was
// told on its queue and by signals, and control over its queue reader.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "testbed/lib/testbed.h"

namespace testbed {

// One line of the init stand-in's journal.
struct InitRecord {
    enum Kind { Queue, Command, Signal, Held, Released, Published, Other } kind = Other;
    // Command: the received size (everything after the message type), the
    // message type, the command and length words and every byte received
    // after them (the data field).
    size_t size = 0;
    long type = 0;
    int command = 0;
    int length = 0;
    std::string data;
    // Signal: its number, the sender and the value it carried; the letters
    // of the queues ftok("/tmp", 'a'..'l') that existed when it came ("-":
    // none) and the sender's thread count then (0: unknown).
    int signo = 0;
    pid_t pid = 0;
    int value = 0;
    std::string queues;
    int threads = 0;
    std::string line;
};

class InitJournal {
  public:
    static std::vector<InitRecord> all();
    static size_t mark() { return all().size(); }
    static std::vector<InitRecord> since(size_t mark);
    static std::vector<InitRecord> commands_since(size_t mark);
    // Signals numbered signo since mark, from sender (0: from anyone).
    static std::vector<InitRecord> signals_since(size_t mark, int signo, pid_t sender = 0);
    // Waits until at least count commands arrived since mark.
    static bool wait_for_commands(size_t mark, size_t count, Duration timeout = 5000ms);

    // Stops the queue reader (messages then stay queued) and waits until it
    // stands still; release() lets it go on.
    static void hold();
    static void release();

    // init's side of the network handshake: publish the class-256 event
    // {5, 1} (network services brought down) now, or answer every "network
    // down" command with it from now on (until answer_network_down(false)).
    static void publish_services_down();
    static void answer_network_down(bool on);
    // Waits until init has published {5, 1} count times since mark.
    static bool wait_for_published(size_t mark, size_t count, Duration timeout = 5000ms);
};

}  // namespace testbed
