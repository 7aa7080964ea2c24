// The product identifier, from the manufacturing record.
#include <syslog.h>

#include "lib4619/common/text.h"
#include "lib4619/config/store.h"
#include "lib4619/system/device_info.h"

char gTheProductID[12] = "HX-4619W";

int getProductID(char **out) noexcept {
    // Set first, so a failed record read returns -1 with this default in place, not an earlier
    // identifier.
    l4619::copy_field(gTheProductID, "HX-4619W");
    // Callers get the shared global itself, which every later call rewrites.
    if (out) *out = gTheProductID;
    MfgInfo mfg{};
    if (!getMfgInfo(&mfg)) {
        syslog(LOG_ERR, "getProductID(): failed");
        return -1;
    }
    l4619::copy_field(gTheProductID, mfg.productId);
    return 0;
}
