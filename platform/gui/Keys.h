// SDL key codes to Windows virtual-key codes.
#pragma once

#include "platform/gui/WinDefs.h"

namespace qel::gui {

// The virtual-key code of an SDL key (SDL_Keycode value); 0 when it has none.
UINT VirtualKeyFromSdl(int sdlKeycode);

}  // namespace qel::gui
