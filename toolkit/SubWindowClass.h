// The window class the panels, the framed window and the canvas are made in.
#pragma once

#include "platform/gui/WinDefs.h"

inline constexpr const wchar_t* kGeneralSubWindowClass = L"GeneralSubWindow";
inline constexpr UINT kGeneralSubWindowClassStyle = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
// The control id every panel is created with.
inline constexpr UINT kGeneralSubWindowId = 132;
