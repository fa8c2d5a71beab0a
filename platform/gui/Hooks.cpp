/*
 * Shows message boxes and passes beeps and named sounds to a replaceable hook.
 * CGuiHostServices::MessageBox turns the type into a row of buttons with ButtonsOf, then asks SDL
 * or runs a CMessageBoxDialog modally; either way the caller gets the id of a button in that row.
 * The order of the row carries meaning in both paths: the first button is the default, and the
 * last answers for a box that is closed without a choice. The sound hook is one process-wide
 * pointer that is swapped atomically and is never null.
 */
#include "platform/gui/Hooks.h"

#include <SDL.h>

#include <atomic>
#include <memory>

#include "platform/TextCodec.h"
#include "platform/gui/Font.h"
#include "platform/gui/WindowSystem.h"

namespace qel::gui {

namespace {
// Stands in when no hook is installed, so GetSoundHook can return a reference without a null
// check.
class CQuietSound : public ISoundHook {
public:
    void Beep(int, int) override {}
    void PlayNamed(const CString&) override {}
};
CQuietSound g_quiet;
// Holds a borrowed pointer: an installed hook must stay alive until it is replaced and no caller
// still uses it.
std::atomic<ISoundHook*> g_sound{&g_quiet};

struct BoxButton {
    int id;
    const wchar_t* text;
};

// The low four bits of the type choose the row, and a value not listed gets OK alone. Keep the
// order when adding a row: for MB_YESNO, Return means IDYES and closing the box means IDNO.
std::vector<BoxButton> ButtonsOf(unsigned type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
        case MB_YESNOCANCEL: return {{IDYES, L"Yes"}, {IDNO, L"No"}, {IDCANCEL, L"Cancel"}};
        case MB_YESNO: return {{IDYES, L"Yes"}, {IDNO, L"No"}};
        default: return {{IDOK, L"OK"}};
    }
}
}  // namespace

ISoundHook& GetSoundHook() { return *g_sound.load(); }
void SetSoundHook(ISoundHook* hook) { g_sound = hook ? hook : &g_quiet; }

namespace {
std::atomic<int> g_nMessageBoxesShown{0};
}  // namespace

namespace test {
int MessageBoxesShown() { return g_nMessageBoxesShown; }
}  // namespace test

int CGuiHostServices::MessageBox(const CString& text, const CString& caption, unsigned type) {
    // Counted before the path is chosen, so SDL boxes count too.
    ++g_nMessageBoxesShown;
    if (!IsMainWindowOpen()) {
        std::vector<BoxButton> buttonsOf = ButtonsOf(type);
        std::vector<SDL_MessageBoxButtonData> buttons;
        for (const auto& b : buttonsOf) buttons.push_back({0, b.id, nullptr});
        // The labels are complete before a pointer into them is taken: a growing vector moves its
        // strings, which would leave the button texts dangling.
        std::vector<std::string> labels;
        for (const auto& b : buttonsOf) labels.push_back(WideToUtf8(std::wstring(b.text)));
        for (size_t i = 0; i < buttons.size(); ++i) buttons[i].text = labels[i].c_str();
        buttons.front().flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        std::string t = WideToUtf8(text), c = WideToUtf8(caption);
        SDL_MessageBoxData data{};
        data.flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                     : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
        data.title = c.c_str();
        data.message = t.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int answer = buttonsOf.back().id;
        // A box SDL fails to show answers with its first button, for example IDYES for MB_YESNO.
        if (SDL_ShowMessageBox(&data, &answer) != 0) answer = buttonsOf.front().id;
        return answer;
    }
    CMessageBoxDialog box(text, caption, type);
    int r = static_cast<int>(box.DoModal());
    // A negative result from DoModal names no button, so it becomes the last one.
    return r < 0 ? ButtonsOf(type).back().id : r;
}

CMessageBoxDialog::CMessageBoxDialog(const CString& text, const CString& caption, unsigned type)
    : m_message(text), m_caption(caption), m_type(type) {}

BOOL CMessageBoxDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    CFont* font = CFont::DefaultGuiFont();
    // Size the box to the text, wrapped at 400 pixels.
    CDC dc;
    // Measured in the font OnPaint draws with, otherwise the text could wrap differently from the
    // space reserved for it.
    dc.SelectObject(font);
    CRect text(0, 0, 400, 0);
    dc.DrawText(m_message, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    std::vector<BoxButton> buttonsOf = ButtonsOf(m_type);
    // Each button takes 75 pixels and a gap of 10.
    int buttonsWidth = static_cast<int>(buttonsOf.size()) * 85;
    int width = std::max(text.Width(), buttonsWidth) + 40;
    int titleH = 24;
    int height = titleH + 16 + text.Height() + 16 + 23 + 12;
    m_textRect = CRect(20, titleH + 16, 20 + text.Width(), titleH + 16 + text.Height());
    SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    // The + 10 drops the gap after the last button, leaving a right margin of 12. With two buttons
    // and text 200 wide, width is 240 and x starts at 68, so the buttons span 68 to 143 and 153 to
    // 228.
    int x = width - 12 - buttonsWidth + 10;
    for (const auto& b : buttonsOf) {
        auto button = std::make_unique<CButton>();
        button->Create(b.text, WS_VISIBLE | WS_TABSTOP, CRect(x, height - 35, x + 75, height - 12), this, b.id);
        x += 85;
        m_buttons.push_back(std::move(button));
    }
    m_defaultId = buttonsOf.front().id;
    return TRUE;
}

BOOL CMessageBoxDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam);
    for (const auto& b : ButtonsOf(m_type))
        if (b.id == id) {
            EndDialog(id);
            return TRUE;
        }
    // Closing a box without Cancel answers with its last button.
    if (id == IDCANCEL) {
        EndDialog(ButtonsOf(m_type).back().id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CMessageBoxDialog::OnPaint() {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FrameRect(r, std::make_unique<CBrush>(GetSysColor(COLOR_WINDOWFRAME)).get());
    // The caption strip is painted inside the client area; its bottom edge at 24 must agree with
    // titleH in OnInitDialog, which places the text below it.
    dc.FillSolidRect(CRect(1, 1, r.right - 1, 24), GetSysColor(COLOR_HIGHLIGHT));
    dc.SelectObject(CFont::DefaultGuiFont());
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    CRect cap(8, 1, r.right - 8, 24);
    dc.DrawText(m_caption, &cap, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    dc.SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    CRect t = m_textRect;
    dc.DrawText(m_message, &t, DT_WORDBREAK | DT_NOPREFIX);
}

}  // namespace qel::gui

void Beep(int hz, int ms) { qel::gui::GetSoundHook().Beep(hz, ms); }
