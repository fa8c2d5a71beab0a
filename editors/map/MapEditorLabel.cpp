/*
 * Builds a child window that edits one map label at a time and picks the map colouring brush.
 * Creation lays out the buttons, captions and text field; their commands then arrive by id and
 * either change the tool mode and brush state kept by the tools window, or write straight into the
 * selected label. A label comes in through SelectLabel and is forgotten on hiding or deleting,
 * because the panel holds a plain pointer to an object the world owns. The colouring size takes a
 * longer way round: a button opens a popup, and the answer comes back as a window message.
 */
#include "editors/map/MapEditorLabel.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "editors/map/MapEditorTools.h"
#include "platform/gui/Edit.h"
#include "server/WorldDescServer.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/PanelRule.h"
#include "toolkit/PopupWnd.h"
#include "world/MapLabel.h"

namespace {
constexpr COLORREF kLabelPanelWhite = RGB(255, 255, 255);
constexpr UINT kNewLabelButton = 8803, kEditLabelButton = 8804, kLabelTextField = 8805, kDeleteLabelButton = 8806;
constexpr UINT kSmallerButton = 8807, kLargerButton = 8808, kFainterButton = 8809, kStrongerButton = 8810;
constexpr UINT kEraserButton = 8895, kColouringSizeButton = 8896;
constexpr UINT kFirstColourButton = 8897;  // 8897 to 8900: colours 1 to 4
// Entry 0 is the swatch of colour 1, since colour 0 stands for the eraser and has its own button.
constexpr COLORREF kColourSwatches[] = {RGB(250, 237, 216), RGB(236, 218, 185), RGB(208, 165, 131),
                                        RGB(150, 138, 118)};

// Used for both the button's caption and the popup's rows, so the two read alike; in English, size
// 3 gives "Size: 3".
CString ColouringSizeText(int size) {
    return FormatString(L"%s %d", GetLanguageText(805, L"Size:").GetString(), size);
}
}  // namespace

CMapEditorLabelTools::CMapEditorLabelTools(CMapEditorToolsWindow& tools) : m_Tools(tools) {}

CMapEditorLabelTools::~CMapEditorLabelTools() = default;

// The vector holds the buttons by unique_ptr, so the returned reference, and pointers taken from
// it such as m_pNewLabel, stay valid when more buttons are added and the vector grows.
CBCButton& CMapEditorLabelTools::AddButton(const CString& caption, const CRect& rect, UINT id) {
    auto button = std::make_unique<CBCButton>();
    button->Create(caption, WS_CHILD | WS_VISIBLE, rect, this, id);
    button->m_crBackground = kLabelPanelWhite;
    m_Buttons.push_back(std::move(button));
    return *m_Buttons.back();
}

BOOL CMapEditorLabelTools::OnCreated() {
    // m_Pictures keeps the bitmaps alive as long as the panel, so the buttons and m_pSelectedLook
    // can work with bare pointers to them.
    auto picture = [this](const wchar_t* file, COLORREF key) {
        m_Pictures.push_back(std::make_unique<CMaskedBitmap>());
        m_Pictures.back()->LoadImageFile(file, key, FALSE);
        return m_Pictures.back().get();
    };
    m_pSelectedLook = picture(L"Data\\Skins\\Default\\Button-White-120.png", kLabelPanelWhite);
    CMaskedBitmap* small = picture(L"Data\\Skins\\Default\\WhiteButton-15x15.bmp", kMagenta);
    CMaskedBitmap* square = picture(L"Data\\Images\\ColorSquare.png", kMagenta);
    CMaskedBitmap* none = picture(L"Data\\Images\\ColorNone.png", kMagenta);

    m_pNewLabel = &AddButton(GetLanguageText(828, L"New Label"), CRect(6, 5, 127, 31), kNewLabelButton);
    m_pEditLabel = &AddButton(GetLanguageText(829, L"Edit Label"), CRect(6, 33, 127, 59), kEditLabelButton);
    for (CBCButton* b : {m_pNewLabel, m_pEditLabel}) b->SetTextOffsetX(7);
    auto label = [this](const CString& text, const CRect& rect) {
        auto l = std::make_unique<CBCStatic2>();
        l->CreateStatic(text, WS_CHILD | WS_VISIBLE, rect, this);
        l->m_crBackground = kLabelPanelWhite;
        CBCStatic2* made = l.get();
        m_Labels.push_back(std::move(l));
        return made;
    };
    label(GetLanguageText(830, L"Text:"), CRect(6, 61, 46, 86));
    m_pText = std::make_unique<CEdit>();
    m_pText->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(46, 65, 150, 83), this, kLabelTextField);
    m_pSizeCaption = std::make_unique<CBCStatic2>();
    m_pSizeCaption->CreateStatic(GetLanguageText(831, L"Size: 1"), WS_CHILD | WS_VISIBLE, CRect(6, 86, 86, 111), this);
    m_pOpacityCaption = std::make_unique<CBCStatic2>();
    m_pOpacityCaption->CreateStatic(GetLanguageText(832, L"Opacity: 30%"), WS_CHILD | WS_VISIBLE,
                                    CRect(6, 111, 86, 136), this);
    for (CBCStatic2* c : {m_pSizeCaption.get(), m_pOpacityCaption.get()}) c->m_crBackground = kLabelPanelWhite;
    const struct {
        const wchar_t* caption;
        CRect rect;
        UINT id;
    } kSteps[] = {{L"-", CRect(86, 90, 103, 107), kSmallerButton},
                  {L"+", CRect(106, 90, 123, 107), kLargerButton},
                  {L"-", CRect(86, 115, 103, 132), kFainterButton},
                  {L"+", CRect(106, 115, 123, 132), kStrongerButton}};
    for (const auto& s : kSteps) AddButton(s.caption, s.rect, s.id).AddImage(small, 0, 0, kMagenta, FALSE);
    AddButton(GetLanguageText(833, L"Delete Label"), CRect(6, 136, 106, 161), kDeleteLabelButton);
    auto rule = std::make_unique<CBCStatic2>();
    CreateRule(*rule, CRect(15, 164, 150, 165), this, RGB(180, 180, 180));
    m_Labels.push_back(std::move(rule));
    CBCStatic2* colouring = label(GetLanguageText(2239, L"Map Coloring:"), CRect(6, 169, 150, 194));
    // The caption's length depends on the language, so it is first shrunk to its text and then
    // measured; the size button starts 4 pixels after its right end.
    colouring->SizeWidthToContent();
    CRect place;
    colouring->GetWindowRect(&place);
    // GetWindowRect answers in screen coordinates, while the button below is placed in this
    // window's own.
    ScreenToClient(&place);
    m_pColouringSize = std::make_unique<CBCButton>();
    m_pColouringSize->Create(ColouringSizeText(m_Tools.GetToolState().m_nColouringBrushSize), WS_CHILD | WS_VISIBLE,
                             CRect(place.right + 4, 169, place.right + 60, 194), this, kColouringSizeButton);
    m_pColouringSize->m_crBackground = kLabelPanelWhite;
    m_pColouringSize->SizeWidthToContent();
    // The swatches are 21 pixels wide and 21 apart, so they touch: 10 to 31, 31 to 52, 52 to 73
    // and 73 to 94, where the eraser begins. Ids rise with i, which lets OnChildCommand work out
    // the colour from the id.
    for (int i = 0; i < 4; ++i) {
        CBCButton& b = AddButton(CString(), CRect(10 + 21 * i, 195, 31 + 21 * i, 218), kFirstColourButton + i);
        b.m_crBackground = kColourSwatches[i];
        b.AddImage(square, -1, -1, kMagenta, FALSE);
    }
    AddButton(CString(), CRect(94, 194, 119, 219), kEraserButton).AddImage(none, 6, 6, kMagenta, FALSE);
    return TRUE;
}

// The pointer changes before the field's text does. A change notice raised by setting the text
// ends in OnCommand, which writes the field into m_pLabel; in the other order the previous label
// would be given the new one's text.
void CMapEditorLabelTools::SelectLabel(CMapLabel* label) {
    m_pLabel = label;
    if (m_pText && m_pText->m_hWnd) m_pText->SetWindowText(label ? label->m_strText : CString());
    RefreshCaptions();
}

void CMapEditorLabelTools::RefreshCaptions() {
    // SelectLabel may be called before the window exists; the label is then remembered and the
    // captions are left alone.
    if (!m_pSizeCaption || !m_pSizeCaption->m_hWnd) return;
    if (m_pLabel) {
        m_pSizeCaption->SetWindowText(FormatString(GetLanguageText(834, L"Size: %d"), m_pLabel->m_iSize));
        // The opacity is kept as a fraction and shown as a whole percentage: 0.7 reads 70%.
        m_pOpacityCaption->SetWindowText(
            FormatString(GetLanguageText(835, L"Opacity: %1.0f%%"), m_pLabel->m_fAlpha * 100.0f));
    } else {
        // With no label selected the captions return to the texts they were created with, which
        // describe no label.
        m_pSizeCaption->SetWindowText(GetLanguageText(831, L"Size: 1"));
        m_pOpacityCaption->SetWindowText(GetLanguageText(832, L"Opacity: 30%"));
    }
    m_pSizeCaption->Invalidate();
    m_pOpacityCaption->Invalidate();
}

// The tool mode and the text field stay as they are. With m_pLabel null, typing and the size,
// opacity and delete buttons do nothing until SelectLabel is called again.
void CMapEditorLabelTools::OnHide() {
    for (CBCButton* b : {m_pNewLabel, m_pEditLabel})
        if (b) b->ClearImages();
    m_pLabel = nullptr;
}

void CMapEditorLabelTools::OnNewLabel() {
    m_Tools.SetToolMode(kToolNewLabel);
    // Both buttons are cleared first, so at most one wears the selected look and a second click on
    // the same tool does not lay the picture on twice.
    for (CBCButton* b : {m_pNewLabel, m_pEditLabel})
        if (b) b->ClearImages();
    if (m_pNewLabel) m_pNewLabel->AddImage(m_pSelectedLook, 0, 0, kMagenta, FALSE);
}

// Besides the button, the map calls this right after a new label is placed, so that the next click
// selects a label instead of adding another.
void CMapEditorLabelTools::OnEditLabel() {
    m_Tools.SetToolMode(kToolEditLabel);
    for (CBCButton* b : {m_pNewLabel, m_pEditLabel})
        if (b) b->ClearImages();
    if (m_pEditLabel) m_pEditLabel->AddImage(m_pSelectedLook, 0, 0, kMagenta, FALSE);
}

BOOL CMapEditorLabelTools::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The label takes over the field's text at every change, with no confirming step, and the
    // redraw request makes the map follow the typing. With no label selected the notice still
    // counts as handled.
    if (LOWORD(wParam) == kLabelTextField && HIWORD(wParam) == static_cast<UINT>(EN_CHANGE)) {
        if (m_pLabel && m_pText) {
            m_pLabel->m_strText = m_pText->WindowText();
            if (m_Tools.GetWorld()) m_Tools.GetWorld()->m_bRedrawRequest = true;
        }
        return TRUE;
    }
    return CGeneralSubWindow::OnCommand(wParam, lParam);
}

void CMapEditorLabelTools::OnChildCommand(UINT id) {
    CMapEditorToolState& state = m_Tools.GetToolState();
    switch (id) {
        case kNewLabelButton: OnNewLabel(); return;
        case kEditLabelButton: OnEditLabel(); return;
        case kSmallerButton:
        case kLargerButton:
            if (!m_pLabel) return;
            // Sizes run from 1 to 4; at either end the button changes nothing.
            m_pLabel->m_iSize = std::clamp(m_pLabel->m_iSize + (id == kLargerButton ? 1 : -1), 1, 4);
            RefreshCaptions();
            return;
        case kFainterButton:
        case kStrongerButton:
            if (!m_pLabel) return;
            if (id == kFainterButton) {
                m_pLabel->m_fAlpha -= 0.1f;
                // Never fainter than 0.2: 0.25 goes to 0.2, not 0.15.
                if (m_pLabel->m_fAlpha < 0.2f) m_pLabel->m_fAlpha = 0.2f;
            } else {
                // The last step is cut short at full opacity: 0.95 goes to 1.0, not 1.05.
                m_pLabel->m_fAlpha = std::min(m_pLabel->m_fAlpha + 0.1f, 1.0f);
            }
            RefreshCaptions();
            return;
        case kDeleteLabelButton:
            if (!m_pLabel || !m_Tools.GetWorld()) return;
            // The label goes out of the world first, while m_pLabel still names it;
            // SelectLabel(nullptr) then drops the pointer without reading through it and empties
            // the field.
            m_Tools.GetWorld()->RemoveMapLabel(m_pLabel);
            m_Tools.GetWorld()->m_bRedrawRequest = true;
            SelectLabel(nullptr);
            return;
        case kEraserButton:
            // Colour 0 tells PaintColouring to wear colour away instead of laying it on.
            state.m_nColouringColour = 0;
            m_Tools.SetToolMode(kToolColouring);
            return;
        case kColouringSizeButton: OnColouringSizeButton(); return;
        default:
            if (id >= kFirstColourButton && id < kFirstColourButton + 4) {
                // Button 8899 is 2 past the first, so it chooses colour 3.
                state.m_nColouringColour = static_cast<int>(id - kFirstColourButton) + 1;
                m_Tools.SetToolMode(kToolColouring);
                return;
            }
            CGeneralSubWindow::OnChildCommand(id);
    }
}

void CMapEditorLabelTools::OnColouringSizeButton() {
    CRect r;
    m_pColouringSize->GetWindowRect(&r);
    auto* popup = new CGeneralPopup2(this);
    popup->m_nTextMargin = 4;
    for (int size = 1; size <= 4; ++size) popup->AddItem(CString(), ColouringSizeText(size), size, 0, CString());
    // The button's id goes along with the popup and is what WindowProc looks for in wParam when
    // the answer arrives.
    popup->ShowAt(r.left + 33, r.top - 4, 200, this, kColouringSizeButton);
}

LRESULT CMapEditorLabelTools::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_POPUP_CHOSEN) {
        // Only the four sizes offered are accepted; with another value the brush and the caption
        // both stay as they were, so they cannot disagree.
        if (wParam == kColouringSizeButton && CGeneralPopup2::m_nChosenValue >= 1 &&
            CGeneralPopup2::m_nChosenValue <= 4) {
            m_Tools.GetToolState().m_nColouringBrushSize = CGeneralPopup2::m_nChosenValue;
            m_pColouringSize->SetWindowText(ColouringSizeText(CGeneralPopup2::m_nChosenValue));
        }
        return 1;
    }
    return CGeneralSubWindow::WindowProc(message, wParam, lParam);
}
