// The rules library's picture loader over CImageFile, for the program to
// install at start-up (qel::SetPictureLoader). Quiet: the rules code reports
// failed pictures itself.
#pragma once

#include "rules/PictureLoader.h"

class CImageFilePictureLoader : public IPictureLoader {
public:
    bool LoadPicture(const CString& path, CPicturePixels& out) override;
};
