/*
 * Passes picture lookups to the installed bundle, or answers null without one.
 */
#include "toolkit/ToolkitPictures.h"

IToolkitPictures* g_pToolkitPictures = nullptr;

CMaskedBitmap* ToolkitPicture(const wchar_t* fileName) {
    return g_pToolkitPictures ? g_pToolkitPictures->GetPicture(fileName) : nullptr;
}
