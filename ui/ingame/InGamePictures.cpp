/*
 * Finds pictures by file name, asking the bundle on every call before its own cache, so a bundle
 * that appears later takes over.
 */
#include "ui/ingame/InGamePictures.h"

#include <map>
#include <memory>

#include "mapview/images/AppImages.h"
#include "toolkit/MaskedBitmap.h"

CMaskedBitmap* InGamePicture(const CString& fileName) {
    if (g_pAppImages)
        if (CMaskedBitmap* picture = g_pAppImages->GetPicture(fileName)) return picture;
    static std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> loaded;
    auto& slot = loaded[std::wstring(fileName.GetString())];
    // A failed load fills the slot too, so it is not tried again.
    if (!slot) {
        slot = std::make_unique<CMaskedBitmap>();
        slot->LoadImageFile(fileName, RGB(255, 0, 255), FALSE);
    }
    return slot.get();
}
