// The interface pictures the in-game windows draw: the graphics bundle's when
// it has the file, else loaded once per process and kept (never null).
#pragma once

#include "platform/String.h"

class CMaskedBitmap;

CMaskedBitmap* InGamePicture(const CString& fileName);
