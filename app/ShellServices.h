// What the shell's preferences and utilities need of the main window and the
// sound manager, which are built above them: the window's client area (the
// "screen" dialogs are kept on), its timers, the pixels of its composed frame,
// and a beep. The program installs the real ones at start-up; until then the
// client area is unknown, timers and beeps do nothing and no frame can be read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class IShellWindow {
public:
    virtual ~IShellWindow() = default;
    // Size of the main window's client area; false when there is no window.
    virtual bool GetClientSize(int& width, int& height) const = 0;
    // (Re)starts or stops one of the main window's timers.
    virtual void SetTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    // The composed frame's pixels inside the rectangle (client coordinates,
    // right and bottom exclusive): width x height x 3 bytes, red, green, blue,
    // rows from the top; pixels outside the frame are black. False when no
    // frame can be read.
    virtual bool ReadFramePixels(int left, int top, int right, int bottom, std::vector<uint8_t>& rgb) = 0;
};

// The installed main window (null: none). The caller keeps ownership.
void SetShellWindow(IShellWindow* window);
IShellWindow* GetShellWindow();
// The program's main window (g_pMainDlg) for SetShellWindow.
IShellWindow& GetMainWindowShell();

// The beep of input fields (frequency in Hz, duration in ms); empty: silent.
using BeepHook = std::function<void(int frequency, int milliseconds)>;
void SetBeepHook(BeepHook hook);
void ShellBeep(int frequency, int milliseconds);
