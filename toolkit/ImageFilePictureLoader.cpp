/*
 * Decodes an image file into width, height and RGBA pixels, emptying the output first so a failed
 * load leaves nothing stale.
 */
#include "toolkit/ImageFilePictureLoader.h"

#include "toolkit/ImageFile.h"

bool CImageFilePictureLoader::LoadPicture(const CString& path, CPicturePixels& out) {
    out = CPicturePixels();
    CImageFile image;
    image.SetQuiet(true);
    if (!image.Load(path, false, 0)) return false;
    out.m_iWidth = image.GetWidth();
    out.m_iHeight = image.GetHeight();
    out.m_rgba = image.DetachPixels();
    return true;
}
