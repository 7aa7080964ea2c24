// The stand-in's event loop: the configuration manager's socket
// (/var/cfgmgr.sd), its clients, and a control socket on which tests and
// cfgmgr-ctl give commands, one line each, answered with one line ("ok ..."
// or "error ...").
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testbed/peers/cfgmgr/dispatch.h"
#include "testbed/peers/cfgmgr/frames.h"
#include "testbed/peers/cfgmgr/journal.h"

namespace standin {

class Server {
public:
    // A control command: gets the words after its name, returns the reply
    // line ("ok ..." or "error ...").
    using Command = std::function<std::string(const std::vector<std::string> &args)>;

    Server(Journal &journal, Dispatcher &dispatcher);
    ~Server();

    // Listens at path for clients of the configuration manager.
    void listen_clients(const std::string &path);
    // Listens at path for control commands.
    void listen_control(const std::string &path);
    void add_command(const std::string &name, Command command);

    // Reads whatever clients have sent so far, before a command that must
    // see it (a test's "sync" after the library returned).
    void drain_clients();
    // Closes the connections of pid (0: every client), as a configuration
    // manager that restarted would. Returns how many.
    int drop_clients(pid_t pid);

    // Runs until stop() or a signal in the stop set.
    void run();
    void stop() { running_ = false; }

private:
    struct Client {
        int fd;
        pid_t pid;
        FrameReader reader;
    };
    struct Controller {
        int fd;
        std::string input;
    };

    void accept_client();
    void accept_controller();
    // false when the client is gone (or was dropped for a bad frame).
    bool read_client(Client &c);
    bool read_controller(Controller &c);
    std::string run_command(const std::string &line);

    Journal &journal_;
    Dispatcher &dispatcher_;
    int client_listener_ = -1;
    int control_listener_ = -1;
    std::string client_path_, control_path_;
    std::vector<Client> clients_;
    std::vector<Controller> controllers_;
    std::map<std::string, Command> commands_;
    bool running_ = true;
};

}  // namespace standin
