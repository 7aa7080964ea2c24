// The device key material: the three fixed pieces of the derivation block
// and the fixed text of the password derivation. They are a secret anyone
// with the library would have if it were compiled in, so they live in a
// root-only file whose path the build sets (HANDSET_DEVICE_KEY_FILE),
// installed with the firmware image: exactly these 89 bytes, in this order.
#pragma once

#include <cstddef>

namespace l4619 {

struct DeviceKeyMaterial {
    unsigned char piece1[20];
    unsigned char piece2[20];
    unsigned char piece3[20];
    char passwordText[29];  // printable, no NUL

    DeviceKeyMaterial() = default;
    DeviceKeyMaterial(const DeviceKeyMaterial &) = delete;
    DeviceKeyMaterial &operator=(const DeviceKeyMaterial &) = delete;
    ~DeviceKeyMaterial();
};
static_assert(sizeof(DeviceKeyMaterial) == 89, "the material file's layout");

// Reads the material; false (and logged why) when the file is missing,
// unreadable, not a root-only regular file of 89 bytes, or its text is not
// printable. Read on every call: nothing of it stays in memory.
bool load_device_key_material(DeviceKeyMaterial &out) noexcept;

}  // namespace l4619
