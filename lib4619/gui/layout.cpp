// The GUI block's layout is checked where the library is compiled, for the
// host and for the handset alike.
#include "lib4619/gui/gui_block.h"
#include "lib4619/gui/phrases.h"
