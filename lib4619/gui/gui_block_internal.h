// The GUI block as the library's GUI modules reach it.
#pragma once

#include "lib4619/gui/gui_block.h"
#include "lib4619/store/block.h"

namespace l4619::gui {

inline constexpr store::Block kGuiBlock{GGUIVAR_KEY, GGUIVAR_SIZE};

// The block attached and locked for a scope.
using HeldGui = store::Held<GGuiVar>;

}  // namespace l4619::gui
