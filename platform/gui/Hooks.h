// What the window layer offers the lower libraries: message boxes inside the
// window, and a sound hook for beeps and named sounds (quiet until the
// program's sound manager installs itself).
#pragma once

#include <memory>
#include <vector>

#include "platform/HostServices.h"
#include "platform/gui/Controls.h"

namespace qel::gui {

class ISoundHook {
public:
    virtual ~ISoundHook() = default;
    virtual void Beep(int hz, int ms) = 0;
    virtual void PlayNamed(const CString& name) = 0;
};

// The installed hook (a quiet one by default); null restores the quiet one.
ISoundHook& GetSoundHook();
void SetSoundHook(ISoundHook* hook);

// Boxes are dialogs in the window once it is open; before that SDL's own
// message box is shown. Progress goes nowhere yet; sounds go to the hook.
class CGuiHostServices : public IHostServices {
public:
    int MessageBox(const CString& text, const CString& caption, unsigned type) override;
    void ReportProgress(int) override {}
    void PlaySound(const CString& name) override { GetSoundHook().PlayNamed(name); }
};

// The in-window box: caption, text and the buttons of the type.
class CMessageBoxDialog : public CDialog {
public:
    CMessageBoxDialog(const CString& text, const CString& caption, unsigned type);
    const CString& Text() const { return m_message; }
    const CString& Caption() const { return m_caption; }
    unsigned Type() const { return m_type; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    CString m_message, m_caption;
    unsigned m_type;
    CRect m_textRect;
    std::vector<std::unique_ptr<CButton>> m_buttons;
};

}  // namespace qel::gui

// The Windows Beep: through the sound hook.
void Beep(int hz, int ms);
