// The stand-in's handling of the requests the library waits on: export and
// import (plain and XML) and the resets. Each request is checked against
// the wire layout; a request that breaks it is refused (result -1, reason on
// standard output), one that keeps it is answered with the result a test
// chose for its type, else with the stand-in's default result. What the
// real configuration manager does with the files and resets is not stood
// in: the configuration stays as it is.
//
// Control commands:
//   reply-to TYPE RESULT    requests of TYPE are answered with RESULT
//   reply-to TYPE default   requests of TYPE get the default result again
#pragma once

#include "testbed/peers/cfgmgr/dispatch.h"
#include "testbed/peers/cfgmgr/server.h"

namespace standin {

void add_request_handling(Server &server, Dispatcher &dispatcher);

}  // namespace standin
