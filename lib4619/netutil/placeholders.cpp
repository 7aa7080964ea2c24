// The old stack's TFTP and DHCP entry points: the handset's own clients do
// this work now, so these only keep old callers linking.
#include "lib4619/netutil/nu_socket.h"

extern "C" {

int tftpGet(void) noexcept {
    return 0;
}
int tftpSetSource(void) noexcept {
    return 0;
}
void tftpCloseSource(void) noexcept {}
void NU_Dhcp_Release(void) noexcept {}
int ipcheck(void) noexcept {
    return 0;
}

}  // extern "C"
