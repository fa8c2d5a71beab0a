// The program's selection-sound switch: while it is off, objects that become
// selected play no selection sound (on by default). The map editor's rubber
// band turns it off for its release.
#pragma once

extern bool g_bSelectionSoundsEnabled;
