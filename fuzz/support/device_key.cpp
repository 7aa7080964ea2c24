#include "fuzz/support/device_key.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/support/store.h"
#include "fuzz/support/world.h"

namespace fuzz {

namespace {

// The test bed's device key material, read before main: the world's empty
// folders may cover the source tree (a checkout under /tmp).
std::string read_material() {
    std::ifstream hex(HANDSET_SOURCE_DIR "/testbed/device-key/material.hex");
    std::string line, digits;
    while (std::getline(hex, line)) digits += line.substr(0, line.find('#'));
    std::string bytes;
    for (size_t i = 0; i + 1 < digits.size();) {
        if (isspace(static_cast<unsigned char>(digits[i]))) {
            ++i;
            continue;
        }
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return bytes;
}

const std::string material = read_material();

}  // namespace

bool install_device_key() {
    PhoneCfgStore *store = make_config_store();
    if (!store) return false;
    // Any record does.
    memcpy(&store->mfgInfo, "fuzz handset", 12);
    if (!material.empty() &&
        put_file(HANDSET_DEVICE_KEY_FILE, material.data(), material.size(), 0600))
        return true;
    // libFuzzer goes on after a failed start: say why every input then fails.
    fprintf(stderr, "fuzz: the device key material could not be installed\n");
    return false;
}

bool enter_world_with_device_key() {
    enter_world({"/etc", "/tmp"});
    make_folders("/tmp/flash0");
    return install_device_key();
}

}  // namespace fuzz
