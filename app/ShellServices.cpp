/*
 * Holds the window pointer and the beep hook that other shell code reaches through these
 * functions.
 */
#include "app/ShellServices.h"

#include <utility>

namespace {
IShellWindow* g_pShellWindow = nullptr;
BeepHook g_beepHook;
}  // namespace

void SetShellWindow(IShellWindow* window) { g_pShellWindow = window; }
IShellWindow* GetShellWindow() { return g_pShellWindow; }

void SetBeepHook(BeepHook hook) { g_beepHook = std::move(hook); }

void ShellBeep(int frequency, int milliseconds) {
    // Calling an empty std::function would throw.
    if (g_beepHook) g_beepHook(frequency, milliseconds);
}
