// The duplicate-address probe on the test bed's LAN, with the real iputils
// arping at /sbin/arping: the second host holding an address is a real ARP
// answer, a free address is real silence.
#include <gtest/gtest.h>
#include <syslog.h>

#include "lib4619/system/network_services.h"
#include "testbed/lib/network.h"
#include "testbed/lib/placed_program.h"
#include "testbed/lib/testbed.h"
#include "tests/lib4619/gui/logged.h"

namespace {

using testbed::Syslog;

TEST(AddressProbeOnTheLan, AnAddressAnotherHostHoldsIsADuplicate) {
    testbed::Lan lan;
    testbed::PlacedProgram arping("/sbin/arping", testbed::kHostArping);
    lan.hold("192.0.2.100");

    size_t mark = Syslog::mark();
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.100"), 1);
    EXPECT_EQ(logged_count(mark, "duplicate ip ? yes", LOG_DEBUG), 1u);

    mark = Syslog::mark();
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.101"), 0) << "nobody holds it";
    EXPECT_EQ(logged_count(mark, "duplicate ip ? no", LOG_DEBUG), 1u);

    lan.release("192.0.2.100");
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.100"), 0) << "given up again";
}

TEST(AddressProbeOnTheLan, TheHandsetsOwnAddressIsNoDuplicateOfItself) {
    testbed::Lan lan;
    testbed::PlacedProgram arping("/sbin/arping", testbed::kHostArping);
    lan.assign("192.0.2.110");
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.110"), 0);
    lan.hold("192.0.2.110");
    EXPECT_EQ(isThisAddressDuplicate("tiwlan0", "192.0.2.110"), 1) << "until another host takes it";
}

}  // namespace
