// Mouse pointer shapes: the system's and pictures with a hot spot.
#pragma once

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

// System cursor ids (the Windows numbers).
constexpr int IDC_ARROW = 32512;
constexpr int IDC_IBEAM = 32513;
constexpr int IDC_WAIT = 32514;
constexpr int IDC_CROSS = 32515;
constexpr int IDC_SIZENWSE = 32642;
constexpr int IDC_SIZENESW = 32643;
constexpr int IDC_SIZEWE = 32644;
constexpr int IDC_SIZENS = 32645;
constexpr int IDC_SIZEALL = 32646;
constexpr int IDC_NO = 32648;
constexpr int IDC_HAND = 32649;

// A shared system cursor (never destroyed); null for an unknown id.
HCURSOR LoadSystemCursor(int id);
// A cursor from a PNG file with its hot spot; null when the file cannot be read.
HCURSOR LoadCursorFromPng(const CString& path, int hotX, int hotY);
// Destroys a cursor made from a picture (system cursors are left alone).
void DestroyCursor(HCURSOR cursor);
// Shows the cursor (null: the arrow) and returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
