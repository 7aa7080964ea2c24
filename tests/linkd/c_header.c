/* The command message's header compiles as C, with its layout checks. */
#include "linkd/inetd_cmd.h"

int linkd_c_header_compiles(void) {
    return (int)sizeof(InetdCmdMsg);
}
