/*
 * Supplies the content windows with shared fonts and pictures, and with a list that builds and
 * owns labels and buttons. Fonts and pictures are created on first use and then handed out again,
 * so callers must not delete them. Controls are added to one list, and clearing it moves them to a
 * second list that delays their deletion.
 */
#include "ui/content/ContentLook.h"

#include <map>

#include "platform/gui/Font.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

namespace {

CFont* MakeContentFont(int height, int weight, bool underline) {
    auto* font = new CFont;
    font->CreateFont(height, 0, 0, 0, weight, 0, underline ? 1 : 0, 0, 0, 0, 0, 0, 0, L"Arial");
    return font;
}

}  // namespace

CFont* ContentBoldFont() {
    // The static is set up on the first call only, so every caller gets the same font object.
    static CFont* font = MakeContentFont(14, 700, false);
    return font;
}
CFont* ContentTextFont() {
    static CFont* font = MakeContentFont(14, 400, false);
    return font;
}
CFont* ContentLinkFont() {
    static CFont* font = MakeContentFont(14, 400, true);
    return font;
}
CFont* ContentTitleFont() {
    static CFont* font = MakeContentFont(16, 400, false);
    return font;
}
CFont* ContentDateFont() {
    static CFont* font = MakeContentFont(13, 400, false);
    return font;
}

CMaskedBitmap* ContentPicture(const wchar_t* fileName, COLORREF key) {
    if (CMaskedBitmap* shared = ToolkitPicture(fileName)) return shared;
    static std::map<std::pair<CString, COLORREF>, std::unique_ptr<CMaskedBitmap>> pictures;
    // The key colour is part of the map key, so one file asked for with two colours is loaded
    // twice. The shared toolkit copy above is returned whatever the colour.
    auto& slot = pictures[{CString(fileName), key}];
    if (!slot) {
        slot = std::make_unique<CMaskedBitmap>();
        slot->LoadImageFile(fileName, key, FALSE);
    }
    return slot.get();
}

CContentControls::~CContentControls() {
    for (auto& w : m_controls)
        if (w->m_hWnd) w->DestroyWindow();
}

CBCStatic2* CContentControls::AddLabel(CWnd* parent, const CString& text, const CRect& rect, CFont* font,
                                       COLORREF background) {
    auto label = std::make_unique<CBCStatic2>();
    label->CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, parent);
    label->m_pCaptionFont = font;
    label->m_crBackground = background;
    // Taken before the move, which leaves the smart pointer empty. The list stays the owner, so
    // the caller must not delete the result.
    CBCStatic2* raw = label.get();
    m_controls.push_back(std::move(label));
    return raw;
}

CBCButton* CContentControls::AddButton(CWnd* parent, const CString& text, const CRect& rect, UINT id, CFont* font,
                                       COLORREF background) {
    auto button = std::make_unique<CBCButton>();
    button->Create(text, WS_CHILD | WS_VISIBLE, rect, parent, id);
    button->m_pCaptionFont = font;
    button->m_crBackground = background;
    CBCButton* raw = button.get();
    m_controls.push_back(std::move(button));
    return raw;
}

void CContentControls::Clear() {
    // Frees only the controls retired by the previous call. If A is cleared and then B, the second
    // call deletes A and retires B. A control's own click handler may therefore cause one call,
    // but not two.
    m_retired.clear();
    for (auto& w : m_controls) {
        if (w->m_hWnd) w->DestroyWindow();
        m_retired.push_back(std::move(w));
    }
    m_controls.clear();
}
