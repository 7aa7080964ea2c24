// The table of emulated nodes. A new node family adds its file to
// CMakeLists.txt and its entries here.
#include "testbed/devices/node.h"

namespace devices {

extern const Node kKloxTod, kKloxCookie, kKloxMtd;
extern const Node kTps, kFb0;
extern const Node kDsp;
extern const Node kOmapRng;

const Node *const kNodes[] = {&kKloxTod, &kKloxCookie, &kKloxMtd, &kTps, &kFb0, &kDsp, &kOmapRng};
const size_t kNodeCount = sizeof kNodes / sizeof kNodes[0];

}  // namespace devices
