// The handlers of the command queue's codes.
#pragma once

#include "linkd/inetd_server.h"

namespace linkd {

using InetdHandler = void (*)(const ReceivedCmd &);

void inetdExitCmd(const ReceivedCmd &);
void inetdSignalCmd(const ReceivedCmd &);
void inetdTftpCmd(const ReceivedCmd &);
void inetdDhcpInfo(const ReceivedCmd &);
void inetdDhcpGet(const ReceivedCmd &);
void inetdTftpRspCmd(const ReceivedCmd &);
void intedDnsGetCmd(const ReceivedCmd &);
void inetdDnsForward(const ReceivedCmd &);
void inetdDhcpRelease(const ReceivedCmd &);
void inetdDhcpCmd(const ReceivedCmd &);
void inetdDhcpAcquire(const ReceivedCmd &);
void inetdVqnCmd(const ReceivedCmd &);
void inetdVqnRsp(const ReceivedCmd &);
void inetdPingCmd(const ReceivedCmd &);
void inetdPingRspCmd(const ReceivedCmd &);
void inetdSiginfoCmd(const ReceivedCmd &);
void inetdVqnNeighbor(const ReceivedCmd &);
void inetdVqnNeighborRsp(const ReceivedCmd &);
void inetdDhcpRetCmd(const ReceivedCmd &);
void inetdSetTos(const ReceivedCmd &);
void inetdClrTftpRetCmd(const ReceivedCmd &);

// The handler of a code, nullptr for a code that is not handled.
InetdHandler inetdHandlerFor(int32_t code);

}  // namespace linkd
