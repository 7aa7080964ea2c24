// The configuration manager's broadcast of a change: once it has taken a
// notice over, it publishes the notice's event code as a class-64 event
// through the event manager's FIFO, so every subscribed process hears of it.
//
// Code 0 (a network profile other than the selected one) is a notice only
// and is not broadcast.
//
// The event's words are the code, the notice's argument when it carries one
// (hasArg 1), and the flag word 0; framed as every event is (class, count,
// words, 32-bit little-endian) in one write to "/var/tmp/evmgrque".
#pragma once

#include "testbed/peers/cfgmgr/dispatch.h"
#include "testbed/peers/cfgmgr/journal.h"

namespace standin {

// Adds the hook that republishes every notice while *enabled holds.
void add_republisher(Dispatcher &dispatcher, Journal &journal, const bool &enabled);

}  // namespace standin
