#include "platform/gui/PresentHook.h"

#include <utility>

#include "platform/FrameSignal.h"

namespace qel::gui {

namespace {

// Interface thread only, like every present.
PresentHook g_hook;
unsigned g_frames = 0;

}  // namespace

void SetPresentHook(PresentHook hook) { g_hook = std::move(hook); }

unsigned PresentedFrameCount() { return g_frames; }

void NotifyFramePresented() {
    ++g_frames;
    qel::NoteFramePresented();
    if (!g_hook) return;
    // The hook may install another one or remove itself while it runs.
    PresentHook hook = std::move(g_hook);
    g_hook = nullptr;
    const bool keep = hook(g_frames);
    if (keep && !g_hook) g_hook = std::move(hook);
}

void ResetPresentedFrames() { g_frames = 0; }

}  // namespace qel::gui
