/*
 * Keeps the two panel makers the program installs and hands them out by reference.
 */
#include "states/EditorSeams.h"

namespace {
// Both start empty, so test a maker before calling it.
MapEditorToolsMaker g_MapEditorToolsMaker;
ImageEditorPanelMaker g_ImageEditorPanelMaker;
}  // namespace

void SetMapEditorToolsMaker(MapEditorToolsMaker maker) { g_MapEditorToolsMaker = std::move(maker); }
const MapEditorToolsMaker& GetMapEditorToolsMaker() { return g_MapEditorToolsMaker; }
void SetImageEditorPanelMaker(ImageEditorPanelMaker maker) { g_ImageEditorPanelMaker = std::move(maker); }
const ImageEditorPanelMaker& GetImageEditorPanelMaker() { return g_ImageEditorPanelMaker; }
