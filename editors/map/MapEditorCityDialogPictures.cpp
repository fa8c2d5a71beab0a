/*
 * Hands out the ticked or unticked picture: the shared bitmap when it has a width, else a static
 * one kept here, whose load is tried again while its width is 0.
 */
#include "editors/map/MapEditorCityDialogPictures.h"

#include "mapview/images/AppImages.h"
#include "toolkit/MaskedBitmap.h"

CMaskedBitmap& EditorCheckPicture(bool checked) {
    CMaskedBitmap* shared = checked ? g_pCheckedBitmap : g_pUncheckedBitmap;
    if (shared && shared->GetWidth() > 0) return *shared;
    static CMaskedBitmap s_checked, s_unchecked;
    CMaskedBitmap& own = checked ? s_checked : s_unchecked;
    if (own.GetWidth() == 0)
        own.LoadImageFile(checked ? L"Data\\Skins\\Default\\Check1.bmp" : L"Data\\Skins\\Default\\Check2.bmp", kMagenta,
                          FALSE);
    return own;
}
