// A hook called after each frame the window layer presents: start-up figures
// and test drivers learn when a frame has really reached the screen.
#pragma once

#include <functional>

namespace qel::gui {

// Called after every present with the number of frames presented so far
// (1 for the first). Returning false removes the hook. An empty function
// removes it too.
using PresentHook = std::function<bool(unsigned frame)>;
void SetPresentHook(PresentHook hook);
// Frames presented since the window opened.
unsigned PresentedFrameCount();

// The layer's side: counts the frame and runs the hook.
void NotifyFramePresented();
// The window closed: the count starts again.
void ResetPresentedFrames();

}  // namespace qel::gui
