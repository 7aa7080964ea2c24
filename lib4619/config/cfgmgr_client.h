// The library's side of the configuration manager's socket: one connection
// per process, opened on first use, and the change notices every setter
// sends. Requests that want a reply (import, export, resets) are built on
// send_message.
#pragma once

#include <pthread.h>

#include "lib4619/config/cfgmgr.h"

// The connected socket, -1 when none.
extern int cfgmgr_sock;
// This process's own socket path, "/var/libcfg.PID.sd" once built.
extern char cfgmgr_local_path[108];
// Serialises whole request and reply exchanges, connect and tear-down.
extern pthread_mutex_t libcfg_mutex;

// Connects to "/var/cfgmgr.sd" from a socket bound at cfgmgr_local_path.
// Called with libcfg_mutex held. 1 connected, 0 failed (logged).
int connect_cfgmgr() noexcept;

// Sends the first 8 + msg->len bytes of msg in one write, connecting first
// when needed. Without a reply wanted the result is 0 once written. With one,
// the 12-byte reply is read: a reply of type 7 gives its result (-1 also
// ends the connection), any other type counts as 0. A failed connect, write
// or read gives -1 and ends the connection, so the next request reconnects.
int send_message(CfgMgrMessage *msg, int wantReply) noexcept;

// A change notice {type, 16, event, 0, 0, 0}, no reply wanted.
int send_event_cfgmgr(int type, int event) noexcept;
// The same with an argument: {type, 16, event, 1, arg, 0}.
int send_event_cfgmgr2(int type, int event, int arg) noexcept;
