// The links' DNS servers, looked up from the handset through its own
// resolver (/etc/resolv.conf), as the handset's programs do.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <string>

#include "testbed/lib/network.h"

namespace {

using testbed::NetPlan;

// getaddrinfo's result for an IPv4 look-up, and the first address.
struct Lookup {
    int rc = 0;
    std::string address;
};

// Leaves address empty whenever rc is not 0, so a test that compares only the address also catches
// a look-up that failed.
Lookup lookup(const std::string &name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo lists the same address once for each type it knows; naming
    // one avoids the repeats.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *res = nullptr;
    Lookup l;
    l.rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (l.rc == 0) {
        char text[INET_ADDRSTRLEN];
        // The AF_INET hint makes the result a sockaddr_in, and a return of 0 means that the list
        // has at least one entry.
        auto *sin = reinterpret_cast<sockaddr_in *>(res->ai_addr);
        inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
        l.address = text;
        // The list exists only after a successful call, so it is freed in this branch and only
        // once the address has been copied out.
        freeaddrinfo(res);
    }
    return l;
}

class DnsOnEachLink : public testing::TestWithParam<const NetPlan *> {};

INSTANTIATE_TEST_SUITE_P(Links, DnsOnEachLink, testing::Values(&testbed::kLan, &testbed::kPc),
                         [](const auto &info) { return std::string(info.param->name); });

TEST_P(DnsOnEachLink, AddedNameResolvesAndRemovedOrUnknownOnesDoNot) {
    const NetPlan &plan = *GetParam();
    auto link = testbed::bring_up(plan);
    link->assign(&plan == &testbed::kLan ? "192.0.2.100" : "192.0.2.200");
    testbed::Resolver resolver({plan.server}, plan.domain);

    link->dns_add("tftp1", "192.0.2.77");
    link->dns_add("cfg-server", "192.0.2.78");
    Lookup short_name = lookup("tftp1");  // through the search domain
    EXPECT_EQ(short_name.rc, 0) << gai_strerror(short_name.rc);
    EXPECT_EQ(short_name.address, "192.0.2.77");
    EXPECT_EQ(lookup(std::string("cfg-server.") + plan.domain).address, "192.0.2.78");

    // Unknown names are answered, as unknown: nothing is forwarded.
    EXPECT_EQ(lookup("nosuch").rc, EAI_NONAME);
    // EAI_NONAME is a definite "no such name". A server that stayed silent would give EAI_AGAIN
    // instead, as the test of the silent server shows.
    EXPECT_EQ(lookup("www.example.com").rc, EAI_NONAME);

    link->dns_remove("tftp1");
    EXPECT_EQ(lookup("tftp1").rc, EAI_NONAME);
    EXPECT_EQ(lookup("cfg-server").address, "192.0.2.78");
    // The log has the full name although only "tftp1" was looked up, which proves that the
    // resolver added the search domain.
    EXPECT_NE(link->dns_log().find("query[A] tftp1." + std::string(plan.domain) + " from"),
              std::string::npos);
}

TEST(LanDns, SilentServerTimesTheLookUpOut) {
    testbed::Lan lan;
    lan.assign("192.0.2.100");
    // The name is known to the LAN's working server, so the failure below comes from whom the
    // handset asks, not from what it asks.
    lan.dns_add("tftp1", "192.0.2.77");
    testbed::Resolver resolver({testbed::kLan.silent_dns});

    EXPECT_EQ(lookup("tftp1").rc, EAI_AGAIN);
    // It did get the question: silence, not a refusal.
    EXPECT_NE(lan.silent_dns_log().find("query from 192.0.2.100:"), std::string::npos);
    // Type 1 is the A record, the kind of question an AF_INET look-up sends.
    EXPECT_NE(lan.silent_dns_log().find("type=1 name=tftp1"), std::string::npos)
        << lan.silent_dns_log();
}

TEST(LanDns, ResolverFileComesBackAsItWas) {
    std::string before = testbed::read_file("/etc/resolv.conf");
    {
        testbed::Resolver resolver({"192.0.2.1", "192.0.2.2"}, "lan.test pc.test", 2, 3);
        EXPECT_EQ(testbed::read_file("/etc/resolv.conf"),
                  "# the handset's resolver, set by the test bed\n"
                  "nameserver 192.0.2.1\nnameserver 192.0.2.2\n"
                  "search lan.test pc.test\n"
                  "options timeout:2 attempts:3\n");
    }
    EXPECT_EQ(testbed::read_file("/etc/resolv.conf"), before);
    EXPECT_FALSE(testbed::file_exists("/etc/resolv.conf.testbed-saved"));

    // A newline inside a server's address would write a second nameserver line, so the constructor
    // throws, as it does for an empty list. No object exists after a throw and no destructor runs,
    // so the file must still be untouched at that point.
    EXPECT_THROW(testbed::Resolver({"192.0.2.1\nnameserver 10.0.0.1"}), std::runtime_error);
    EXPECT_THROW(testbed::Resolver({}), std::runtime_error);
    EXPECT_EQ(testbed::read_file("/etc/resolv.conf"), before);
}

}  // namespace
