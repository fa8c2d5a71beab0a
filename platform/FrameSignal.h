// The screen's frames as other threads see them: the window layer notes
// each frame it presents, and threads that give way to the screen (the
// computer players' and the turn server's pauses) ask when the last one was.
#pragma once

#include <cstdint>

namespace qel {

// Interface thread: a frame reached the screen.
void NoteFramePresented();
// Frames presented so far (any thread).
uint64_t FramesPresented();
// Seconds on the steady clock when the last frame was presented; negative
// before the first.
double LastFrameSeconds();
// Seconds between the last two frames presented; negative before the second.
double LastFrameInterval();
// Sleeps until more than `frames` frames have been presented (true) or the
// steady clock reaches `until` seconds (false), whichever comes first.
bool WaitForFrameAfter(uint64_t frames, double until);

}  // namespace qel
