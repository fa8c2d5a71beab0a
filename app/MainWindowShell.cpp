// The program's main window as the shell's preferences and utilities see it:
// its client size, its timers and the pixels of its composed frame (Grab
// Screenshot reads them).
#include "app/ShellServices.h"
#include "app/VrelDlg.h"
#include "platform/gui/Internal.h"

namespace {

// Holds no state: each method looks at g_pMainDlg anew, so the shell can be handed out before the
// window exists. Until then the timer calls do nothing and the size query fails.
class CMainWindowShell : public IShellWindow {
public:
    bool GetClientSize(int& width, int& height) const override {
        // On false, width and height keep the caller's values.
        if (!g_pMainDlg || !g_pMainDlg->m_hWnd) return false;
        CRect r;
        g_pMainDlg->GetClientRect(&r);
        width = r.Width();
        height = r.Height();
        return true;
    }
    void SetTimer(int id, int milliseconds) override {
        if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->SetTimer(static_cast<uintptr_t>(id), static_cast<UINT>(milliseconds));
    }
    void KillTimer(int id) override {
        if (g_pMainDlg && g_pMainDlg->m_hWnd) g_pMainDlg->KillTimer(static_cast<uintptr_t>(id));
    }
    bool ReadFramePixels(int left, int top, int right, int bottom, std::vector<uint8_t>& rgb) override {
        if (right <= left || bottom <= top) return false;
        const std::vector<uint32_t> pixels = qel::gui::ReadFrame(CRect(left, top, right, bottom));
        // Any pixel count other than width times height is refused before rgb is touched, so the
        // caller's old content stays.
        if (pixels.size() != static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top)) return false;
        rgb.clear();
        rgb.reserve(pixels.size() * 3);
        for (uint32_t p : pixels) {
            // Red, green, blue, with the top byte dropped: 0x00102030 gives 0x10, 0x20, 0x30.
            rgb.push_back(static_cast<uint8_t>(p >> 16));
            rgb.push_back(static_cast<uint8_t>(p >> 8));
            rgb.push_back(static_cast<uint8_t>(p));
        }
        return true;
    }
};

}  // namespace

IShellWindow& GetMainWindowShell() {
    static CMainWindowShell shell;
    return shell;
}
