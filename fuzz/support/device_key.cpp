#include "fuzz/support/device_key.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "fuzz/support/store.h"
#include "fuzz/support/world.h"

namespace fuzz {

bool install_device_key() {
    PhoneCfgStore *store = make_config_store();
    if (!store) return false;
    // Any record does.
    memcpy(&store->mfgInfo, "fuzz handset", 12);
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
    return !bytes.empty() && put_file(HANDSET_DEVICE_KEY_FILE, bytes.data(), bytes.size(), 0600);
}

}  // namespace fuzz
