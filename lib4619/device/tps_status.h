// Inside the library: the power-management status word that the charger,
// USB and dock queries share.
#pragma once

#include <cstdint>

namespace l4619::device {

// Issues the status request; on success *word holds the driver's status bits.
// Returns the request's result (0 or a tps_ioctl failure).
int read_tps_status(int32_t *word) noexcept;

}  // namespace l4619::device
