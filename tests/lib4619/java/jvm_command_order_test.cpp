// Which comes first, the GUI notice or the command: this test is both the
// event manager's FIFO and the VM, and sees which one arrives first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "lib4619/java/jvm_commands.h"

namespace {

// The notice is on the event FIFO before the command's connection opens.
TEST(JvmCommandOrder, TheNoticeIsPublishedBeforeTheCommandIsSent) {
    const char *fifo = "/var/tmp/evmgrque";
    unlink(fifo);
    ASSERT_EQ(mkfifo(fifo, 0666), 0);
    // Open for writing too, so the FIFO never reports end-of-file between notices.
    int events = open(fifo, O_RDWR | O_NONBLOCK);
    int vm = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(vm, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(13322);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(vm, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
    ASSERT_EQ(listen(vm, 4), 0);

    for (auto send : {JwcGuiPauseMidlet, JwcGuiResumeMidlet, JwcGuiDestroyMidlet}) {
        std::thread caller([&] { send(); });
        pollfd notice{events, POLLIN, 0};
        ASSERT_EQ(poll(&notice, 1, 5000), 1);
        char frame[64];
        EXPECT_EQ(read(events, frame, sizeof frame), 16);
        pollfd connection{vm, POLLIN, 0};
        EXPECT_EQ(poll(&connection, 1, 0), 0) << "no connection yet as the notice arrives";
        ASSERT_EQ(poll(&connection, 1, 5000), 1);
        close(accept(vm, nullptr, nullptr));
        caller.join();
    }
    close(vm);
    close(events);
    unlink(fifo);
}

}  // namespace
