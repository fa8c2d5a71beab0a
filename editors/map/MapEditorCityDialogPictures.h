// The check-box pictures of the map editor's property dialogs: the graphics
// bundle's when it is loaded, else the same files loaded once here.
#pragma once

class CMaskedBitmap;

CMaskedBitmap& EditorCheckPicture(bool checked);
