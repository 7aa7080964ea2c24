// The device key without a configuration store: no manufacturing record, so
// no key and no password, rather than a key of some other handset.
#include <gtest/gtest.h>

#include "lib4619/fips/device_key.h"
#include "testbed/lib/testbed.h"

namespace {

TEST(DeviceKeyWithoutStore, NoManufacturingRecordNoKey) {
    size_t mark = testbed::Syslog::mark();
    unsigned char sentinel = 0;
    unsigned char *record = &sentinel;
    int length = 7;
    EXPECT_EQ(GetSystemEncryptKey("/flash0/sec/usr/keys/phoneKey.pub", &record, &length),
              DEVICE_KEY_NO_MFG_RECORD);
    EXPECT_EQ(record, &sentinel);
    EXPECT_EQ(length, 7);
    char psentinel = 0;
    char *password = &psentinel;
    EXPECT_EQ(GetCertProtectPassword(&password), DEVICE_KEY_NO_MFG_RECORD);
    EXPECT_EQ(password, &psentinel);
    testbed::Syslog::sync();
    EXPECT_EQ(
        testbed::Syslog::matching(mark, "GetSystemEncryptKey: cannot read the manufacturing record")
            .size(),
        2u);
}

}  // namespace
