// The graphics bundle's pictures that the toolkit's widgets show, looked up by
// the file name the bundle loaded them from ("Data\Images\UI-ReplayTurn.bmp").
// The bundle installs itself here; without one the widgets show no pictures.
#pragma once

#include "platform/String.h"

class CMaskedBitmap;

class IToolkitPictures {
public:
    virtual ~IToolkitPictures() = default;
    // The bundle's picture of that file, or null when it has none.
    virtual CMaskedBitmap* GetPicture(const CString& fileName) = 0;
};

extern IToolkitPictures* g_pToolkitPictures;

// The picture, or null when there is no bundle or no such picture.
CMaskedBitmap* ToolkitPicture(const wchar_t* fileName);
