// The sound manager behind the window layer: its beeps and named sounds go
// to g_pSoundManager, and the fades run on the layer's clock.
#pragma once

class ISoundClock;

// The layer's millisecond clock (waits sleep for real).
ISoundClock& GetLayerSoundClock();
// On: the layer's sound hook plays through g_pSoundManager (quiet while there
// is none); off: the layer's quiet hook again, unless another was installed.
void ConnectSoundHook(bool on);
