// SDL's window-manager details, without the Xlib macros they bring along.
// A unity batch compiles the following sources in the same unit: a macro such
// as `None` would rewrite their enumerators.
#pragma once

#include <SDL_syswm.h>

#undef None
#undef Bool
#undef Status
#undef Success
#undef Always
#undef True
#undef False
