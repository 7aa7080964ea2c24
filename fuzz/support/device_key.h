// The device key as the encrypted files' readers and writers find it on a
// handset: the test bed's key material at its root-only path, and a
// manufacturing record (which the key binds too) in the configuration store.
// Only inside a world of the target's own, with /etc and /tmp covered.
#pragma once

namespace fuzz {

// false when the material cannot be read or placed, or the store made.
bool install_device_key();

// Enters a world with /etc and /tmp covered and /tmp/flash0 made, and
// installs the device key there: the start of the targets that read and
// write the store's encrypted files. false as install_device_key.
bool enter_world_with_device_key();

}  // namespace fuzz
