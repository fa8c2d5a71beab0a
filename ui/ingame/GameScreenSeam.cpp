/*
 * Holds the two process-wide pointers, both null at first, that lead windows to the game screen
 * and the replay bar.
 */
#include "ui/ingame/GameScreenSeam.h"

IGameScreen* g_pInGameScreen = nullptr;

namespace {
IMapReplayControl* g_pMapReplayControl = nullptr;
}

void SetMapReplayControl(IMapReplayControl* control) { g_pMapReplayControl = control; }
IMapReplayControl* GetMapReplayControl() { return g_pMapReplayControl; }
