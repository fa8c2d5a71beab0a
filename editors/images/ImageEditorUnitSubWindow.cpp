/*
 * Edits the pictures, sounds and texts of one unit image record through child controls and shows
 * the chosen frame in a preview. Create builds the controls and borrows the main dialog's map
 * window as that preview; SetUnitImage then supplies the record, and the destructor hands the map
 * window back. The view, rotation and frame kept here decide which frame GetShownFrame picks. User
 * input arrives in OnCommand, popup choices in WindowProc and animation ticks in OnTimer. Edits go
 * straight into the record, after which UpdateViewHeading refreshes the controls and
 * ShowCurrentImage the preview.
 */
#include "editors/images/ImageEditorUnitSubWindow.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/BCSound.h"
#include "app/SoundManager.h"
#include "app/VrelDlg.h"
#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "editors/images/BaseImageLoaderDialog.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/images/AppImages.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Hooks.h"
#include "rules/UnitTemplateImage.h"
#include "toolkit/FileDialog.h"
#include "toolkit/GeneralPopup2.h"
#include "toolkit/MessageDialogs.h"
#include "toolkit/PopupWnd.h"
#include "toolkit/TextEntryDialogs.h"
#include "ui/ingame/ObjectPictures.h"

namespace {

constexpr COLORREF kUnitPanelWhite = RGB(255, 255, 255);

// The file-name part of a path written with either separator.
CString UnitPanelBareName(const CString& path) {
    // ReverseFind gives -1 for a separator that does not occur, so the larger index is the last
    // separator of either kind: "a/b\c.wav" gives "c.wav". A path that ends in a separator gives
    // an empty name.
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// A decimal integer as the edit boxes are read: leading blanks, an optional
// sign, digits; 0 when there are none.
int UnitPanelReadInt(const CString& text) {
    int i = 0;
    const int n = text.GetLength();
    while (i < n && (text[i] == L' ' || text[i] == L'\t')) ++i;
    bool negative = false;
    // The sign is consumed here whichever it is, and only a minus makes the result negative.
    if (i < n && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    long long value = 0;
    // The cap is applied after each digit, so a long run of digits cannot overflow: "12345678"
    // reaches 1234567, is cut to 1000000, then 10000008 is cut to 1000000 again. Reading stops at
    // the first other character, so "12px" gives 12.
    for (; i < n && text[i] >= L'0' && text[i] <= L'9'; ++i) value = std::min<long long>(value * 10 + (text[i] - L'0'), 1000000);
    return static_cast<int>(negative ? -value : value);
}

// The translated text is itself the format string, so each language's entry must hold two integer
// placeholders, in the order a, b.
CString UnitPanelFormat(int id, const wchar_t* english, int a, int b) {
    CString text;
    text.Format(GetLanguageText(id, english).GetString(), a, b);
    return text;
}

}  // namespace

CImageEditorUnitSubWindow::CImageEditorUnitSubWindow() = default;

// The order matters: the preview is a child of this window while borrowed, and DestroyWindow takes
// children with it, so the preview goes back first. ReturnPreview also empties the overlay list,
// which was given pointers to the sprites, before m_Sprites frees them.
CImageEditorUnitSubWindow::~CImageEditorUnitSubWindow() {
    if (m_hWnd) KillTimer(kPlayTimer);
    ReturnPreview();
    m_Sprites.clear();
    if (m_hWnd) DestroyWindow();
}

// Builds the panel hidden and without a record, so the refresh calls at the end find no unit and
// the preview gets the marker at most. The bitmaps are loaded first because the buttons are given
// pointers to these members.
BOOL CImageEditorUnitSubWindow::Create(const CRect& rect, CWnd* parent) {
    if (!CGeneralSubWindow2::Create(rect, parent)) return FALSE;
    ShowWindow(SW_HIDE);
    m_bmpColorSquare.LoadImageFile(L"Data\\Images\\ColorSquare.png", kMagenta, FALSE);
    m_bmpWhiteButton.LoadImageFile(L"Data\\Skins\\Default\\WhiteButton-15x15.bmp", kMagenta, FALSE);
    m_bmpPlay.LoadImageFile(L"Data\\Images\\Play.png", kMagenta, FALSE);

    auto label = [&](CBCStatic2& l, const CString& text, const CRect& r) {
        l.CreateStatic(text, WS_CHILD | WS_VISIBLE, r, this);
        l.m_crBackground = kUnitPanelWhite;
    };
    auto button = [&](CBCButton& b, const CString& text, const CRect& r, UINT id) {
        b.Create(text, WS_CHILD | WS_VISIBLE, r, this, id);
        b.m_crBackground = kUnitPanelWhite;
    };
    // The id given here is what OnCommand later sees with EN_CHANGE, so a new edit box also needs
    // a case there, or its typing is ignored.
    auto edit = [&](std::unique_ptr<CEdit>& e, DWORD style, const CRect& r, UINT id) {
        e = std::make_unique<CEdit>();
        e->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | style, r, this, id);
        e->SetFont(GetFont());
    };
    auto stepper = [&](CBCButton& b, const wchar_t* caption, const CRect& r, UINT id) {
        button(b, caption, r, id);
        b.AddImage(&m_bmpWhiteButton, 1, 1, kMagenta, FALSE);
        b.m_nAlignment = 6;
    };

    label(m_lblPicture, CString(), CRect(22, 15, 86, 79));
    label(m_lblName, GetLanguageText(1668, L"Name (display):"), CRect(100, 15, 500, 37));
    label(m_lblFileName, GetLanguageText(2258, L"Filename:"), CRect(100, 40, 500, 62));
    const CString description = GetLanguageText(384, L"Description:");
    // The label's translated text is measured so that the box starts right after it in any
    // language. A width of 70 puts the label at 100 to 180 and the box at 180 to 580.
    const int d = GetTextWidth(description, nullptr);
    label(m_lblDescription, description, CRect(100, 65, d + 110, 87));
    edit(m_pDescriptionEdit, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL, CRect(d + 110, 68, d + 510, 164),
         kDescriptionEdit);

    // COLORREF holds blue in the high byte and red in the low one, so 0xFF0000 is blue. The
    // buttons are 21 wide and sit edge to edge at 24, 45 and 66.
    const struct {
        CBCButton* b;
        int left;
        COLORREF colour;
        UINT id;
    } backgrounds[] = {{&m_btnGrey, 24, 0xC8C8C8, kGreyBackground},
                       {&m_btnGreen, 45, 0x00FF00, kGreenBackground},
                       {&m_btnBlue, 66, 0xFF0000, kBlueBackground}};
    for (const auto& bg : backgrounds) {
        button(*bg.b, CString(), CRect(bg.left, 259, bg.left + 21, 282), bg.id);
        // Set after the helper, which has just painted the button white.
        bg.b->m_crBackground = bg.colour;
        bg.b->AddImage(&m_bmpColorSquare, -1, -1, kMagenta, FALSE);
    }

    const CString center = GetLanguageText(2270, L"Image Center (x,y):");
    const int c = GetTextWidth(center, nullptr);
    label(m_lblCenter, center, CRect(100, 175, c + 120, 197));
    edit(m_pCenterXEdit, ES_AUTOHSCROLL, CRect(c + 120, 178, c + 150, 195), kCenterXEdit);
    edit(m_pCenterYEdit, ES_AUTOHSCROLL, CRect(c + 160, 178, c + 190, 195), kCenterYEdit);
    button(m_btnView, GetLanguageText(2262, L"View:"), CRect(100, 200, 400, 222), kChooseView);

    // Measured with two-digit sample numbers so that the steppers stay in place while the values
    // change. The wider of the two rotation labels places both stepper pairs in one column: a
    // width of 150 puts minus at 290 and plus at 310.
    const int r = GetTextWidth(UnitPanelFormat(2265, L"Current Rotation: %d/%d", 16, 16), nullptr);
    const int d2 = GetTextWidth(UnitPanelFormat(2264, L"Default Rotation: %d/%d", 16, 16), nullptr);
    const int f = GetTextWidth(UnitPanelFormat(2272, L"Animation Frame: %d/%d", 0, 0), nullptr);
    const int w = std::max(r, d2);
    label(m_lblRotation, CString(), CRect(120, 225, r + 140, 247));
    stepper(m_btnNextRotation, L"+", CRect(w + 160, 226, w + 179, 245), kNextRotation);
    stepper(m_btnPreviousRotation, L"-", CRect(w + 140, 226, w + 159, 245), kPreviousRotation);
    label(m_lblDefaultRotation, CString(), CRect(120, 250, d2 + 140, 272));
    stepper(m_btnNextDefault, L"+", CRect(w + 160, 251, w + 179, 270), kNextDefaultRotation);
    stepper(m_btnPreviousDefault, L"-", CRect(w + 140, 251, w + 159, 270), kPreviousDefaultRotation);
    label(m_lblFrame, CString(), CRect(120, 276, f + 140, 295));
    stepper(m_btnNextFrame, L"+", CRect(f + 160, 276, f + 179, 295), kNextFrame);
    stepper(m_btnPreviousFrame, L"-", CRect(f + 140, 276, f + 159, 295), kPreviousFrame);
    button(m_btnPlay, CString(), CRect(f + 185, 274, f + 215, 298), kPlayAnimation);
    m_btnPlay.AddImage(&m_bmpPlay, 0, 0, kMagenta, FALSE);

    const CString pause = GetLanguageText(2274, L"Pause Between Combat Animations:");
    const int p = GetTextWidth(pause, nullptr);
    label(m_lblPause, pause, CRect(120, 299, p + 130, 323));
    edit(m_pPauseEdit, ES_AUTOHSCROLL, CRect(p + 130, 303, p + 330, 320), kPauseEdit);

    const CString sound = GetLanguageText(2273, L"Sound:");
    const int s = GetTextWidth(sound, nullptr);
    button(m_btnSound, sound, CRect(120, 324, s + 140, 348), kChooseSound);
    button(m_btnPlaySound, CString(), CRect(s + 140, 324, s + 170, 348), kPlaySound);
    m_btnPlaySound.AddImage(&m_bmpPlay, 0, 0, kMagenta, FALSE);

    // Must come before ShowCurrentImage, which does nothing without a preview.
    BorrowPreview();
    m_nView = kViewBase;
    UpdateViewHeading();
    ShowCurrentImage();
    SetContentSize(620, 200);
    // The timer runs for the whole life of the window; OnTimer ignores its ticks unless m_bPlaying
    // is set, so starting and stopping an animation only flips that flag.
    SetTimer(kPlayTimer, kPlayPeriodMs);
    return TRUE;
}

// Leaves m_pPreview null when there is no live map window. The panel still works then, since the
// methods that draw test the pointer first.
void CImageEditorUnitSubWindow::BorrowPreview() {
    if (!g_pMainDlg || !g_pMainDlg->m_pMapWindow || !g_pMainDlg->m_pMapWindow->m_hWnd) return;
    m_pPreview = g_pMainDlg->m_pMapWindow;
    // The old parent has to be read before SetParent replaces it, because ReturnPreview needs it
    // to put the window back.
    m_pPreviewOwner = m_pPreview->GetParent();
    // A move in the widget tree: the map window keeps its GL context.
    m_pPreview->SetParent(this);
    m_pPreview->MoveWindow(15, 175, 80, 80, TRUE);
    m_pPreview->OnViewSizeChanged(80, 80);
    m_pPreview->ShowWindow(SW_SHOW);
}

// A second call does nothing, as both pointers are cleared at the end. The old parent may be gone
// by now, so its window handle is tested before the preview is moved back.
void CImageEditorUnitSubWindow::ReturnPreview() {
    if (!m_pPreview) return;
    m_pPreview->ClearOverlayImages();
    if (m_pPreview->m_hWnd) {
        m_pPreview->ShowWindow(SW_HIDE);
        if (m_pPreviewOwner && m_pPreviewOwner->m_hWnd) m_pPreview->SetParent(m_pPreviewOwner);
    }
    m_pPreview = nullptr;
    m_pPreviewOwner = nullptr;
}

void CImageEditorUnitSubWindow::LayoutChildren() {
    // A size message can arrive while Create is still running, before the labels exist; there is
    // nothing to lay out then.
    if (!m_lblName.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    OnViewSizeChanged(client.Width(), client.Height());
    ScrollBy(0, 0);
}

// The arguments are ignored because LayoutChildren reads the client size itself.
void CImageEditorUnitSubWindow::SetViewSize(int, int) { LayoutChildren(); }

// ---- Record ----

void CImageEditorUnitSubWindow::SetUnitImage(CUnitTemplateImage* image) {
    // The panel keeps a plain pointer and does not delete the record, so the record must outlive
    // its stay here. Null is accepted and means that no unit is shown.
    m_pImage = image;
    // Sprites are cached by the address of their frame, so they are dropped even when the same
    // record is set again after loading: a new frame at an old address would otherwise show the
    // old picture. ShowCurrentImage below then refills the overlay list, which was given pointers
    // to the dropped sprites.
    m_Sprites.clear();
    if (!m_hWnd) return;
    ShowPicture();
    CString text;
    text.Format(L"%s %s", GetLanguageText(1668, L"Name (display):").GetString(),
                image ? image->GetName().GetString() : L"");
    m_lblName.SetWindowText(text);
    if (!image || image->IsNewFormat()) {
        text.Format(L"%s %s", GetLanguageText(2258, L"Filename:").GetString(),
                    image ? image->GetFileName().GetString() : L"");
    } else {
        text = GetLanguageText(2271, L"Filename: (Old Format)");
    }
    m_lblFileName.SetWindowText(text);
    // The flag makes OnCommand swallow any EN_CHANGE raised by SetWindowText, so that filling the
    // box is not taken for typing and written back into the record.
    m_bFillingFields = true;
    m_pDescriptionEdit->SetWindowText(image ? image->GetExtraText() : CString());
    m_bFillingFields = false;
    for (CWnd* w : {static_cast<CWnd*>(&m_lblName), static_cast<CWnd*>(&m_lblFileName)}) w->Invalidate();
    // Every new record starts on its base images. A caller that wants another view must set
    // m_nView after this method and refresh again, as the Add methods do.
    m_nView = kViewBase;
    UpdateViewHeading();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::ShowPicture() {
    // Cleared before the test, so a record without a picture leaves the label empty instead of
    // keeping the last unit's picture.
    m_lblPicture.ClearImages();
    if (m_pImage && m_pImage->GetPicture().GetHeight() > 0) AddUnitPictureToButton(m_pImage->GetPicture(), m_lblPicture, 32, 32);
    m_lblPicture.Invalidate();
}

// Gives 0 without a record, which the clamp methods take as nothing to clamp.
int CImageEditorUnitSubWindow::GetRotationCount() const { return m_pImage ? m_pImage->GetNumberOfImages() : 0; }

// The animation is looked up by name on each call rather than kept as a pointer, so reloading or
// adding animations leaves no stale pointer here. If two share a name, the first is found; with no
// match the result is null, and callers must test for it.
CUnitTemplateCombatAnimationImage* CImageEditorUnitSubWindow::CurrentCombatAnimation() const {
    if (!m_pImage) return nullptr;
    // An empty name would find the first animation: only a named one is shown.
    for (int i = 0; i < m_pImage->GetCombatAnimationImageCount(); ++i)
        if (CUnitTemplateCombatAnimationImage* a = m_pImage->GetCombatAnimationImage(i);
            a && a->m_strName == m_strCurrentCombatAnimation)
            return a;
    return nullptr;
}

// Views of still pictures count 0 frames, and so does a combat view whose animation is not found.
int CImageEditorUnitSubWindow::GetFrameCount() const {
    if (!m_pImage) return 0;
    if (m_nView == kViewMovement) return m_pImage->GetMovementAnimation().GetFrameCount();
    if (m_nView == kViewCombat) {
        const CUnitTemplateCombatAnimationImage* a = CurrentCombatAnimation();
        return a ? a->m_Animation.GetFrameCount() : 0;
    }
    return 0;
}

// Uses the rotation and frame as they stand, so ShowCurrentImage clamps both before calling. The
// result may be null, and a frame may also exist without pixels; both cases are tested there.
const CUnitImageFrame* CImageEditorUnitSubWindow::GetShownFrame() const {
    if (!m_pImage) return nullptr;
    switch (m_nView) {
        case kViewBase: return m_pImage->GetFrameSprite(m_nCurrentRotation);
        case kViewMovement: return m_pImage->GetMovementAnimation().GetImage(m_nCurrentRotation, m_nCurrentFrame);
        case kViewStaticCombat: return m_pImage->GetCombatFrameSprite(m_nCurrentRotation);
        case kViewCombat: {
            const CUnitTemplateCombatAnimationImage* a = CurrentCombatAnimation();
            return a ? a->m_Animation.GetImage(m_nCurrentRotation, m_nCurrentFrame) : nullptr;
        }
        default: return nullptr;
    }
}

// Base images use the record's select sound and a combat animation its own; the other views have
// none and give an empty name. The label and the play button both ask here, so they agree.
CString CImageEditorUnitSubWindow::GetViewSound() const {
    if (!m_pImage) return CString();
    if (m_nView == kViewBase) return m_pImage->GetSelectSound();
    if (m_nView == kViewCombat)
        if (const CUnitTemplateCombatAnimationImage* a = CurrentCombatAnimation()) return a->m_strSound;
    return CString();
}

// ---- Ranges and labels ----

void CImageEditorUnitSubWindow::ClampCurrentRotation() {
    const int count = GetRotationCount();
    if (count <= 0) return;
    // Rotations form a circle, so stepping past one end lands on the other: with 16 rotations, 16
    // becomes 0 and -1 becomes 15. This is no modulo, as a larger jump such as 20 also lands on 0.
    if (m_nCurrentRotation < 0) m_nCurrentRotation = count - 1;
    if (m_nCurrentRotation >= count) m_nCurrentRotation = 0;
}

// The same wrap as for the current rotation, but the value lives in the record, so it is read,
// corrected and stored back.
void CImageEditorUnitSubWindow::ClampDefaultRotation() {
    const int count = GetRotationCount();
    if (count <= 0) return;
    int rotation = m_pImage->GetDefaultRotation();
    if (rotation < 0) rotation = count - 1;
    if (rotation >= count) rotation = 0;
    m_pImage->SetDefaultRotation(rotation);
}

void CImageEditorUnitSubWindow::ClampFrame() {
    switch (m_nView) {
        case kViewBase: m_nCurrentFrame = 0; break;
        case kViewStaticCombat: m_bPlaying = false; break;
        case kViewMovement:
        case kViewCombat: {
            if (m_nView == kViewCombat && !CurrentCombatAnimation()) break;
            const int count = GetFrameCount();
            // Frames stop at the ends instead of wrapping: with 8 frames, 8 becomes 7 and -1
            // becomes 0. The inner max keeps the upper bound at 0 for an empty animation, since
            // std::clamp needs bounds in order.
            m_nCurrentFrame = std::clamp(m_nCurrentFrame, 0, std::max(0, count - 1));
            break;
        }
        default: break;
    }
}

// Converts a frame on its first use and returns the cached sprite afterwards. m_Sprites owns the
// sprite, so the pointer holds until that cache is cleared; any change to a frame needs such a
// clear to become visible.
CGLSprite* CImageEditorUnitSubWindow::SpriteFor(const CUnitImageFrame& frame) {
    auto& sprite = m_Sprites[&frame];
    if (!sprite) {
        // The frame's record form is the sprite's: one copy for the preview.
        CByteStream record;
        frame.WriteTo(record);
        // Writing leaves the position at the end of the stream, so it is rewound before the sprite
        // reads the same bytes.
        record.SetPosition(0);
        sprite = std::make_unique<CGLSprite>();
        sprite->ReadFrom(record);
    }
    return sprite.get();
}

// Rebuilds the whole overlay list: the marker first, when it has pixels, then the unit's frame.
// With no frame to show, the marker stays alone.
void CImageEditorUnitSubWindow::ShowCurrentImage() {
    if (!m_pPreview) return;
    m_pPreview->ClearOverlayImages();
    if (g_pAppImages) {
        CGLSprite& marker = g_pAppImages->Sprite(EBundleSprite::ZoneOfControl);
        if (marker.HasPixels()) m_pPreview->AddOverlayImage(&marker);
    }
    ClampCurrentRotation();
    ClampFrame();
    if (const CUnitImageFrame* frame = GetShownFrame(); frame && frame->HasPixels())
        m_pPreview->AddOverlayImage(SpriteFor(*frame));
}

void CImageEditorUnitSubWindow::UpdateCurrentRotationLabel() {
    if (!m_pImage) return;
    ClampCurrentRotation();
    // The rotation is shown as its index from 0, so sixteen rotations read 0/16 to 15/16, while
    // UpdateFrameLabel counts from 1.
    m_lblRotation.SetWindowText(UnitPanelFormat(2265, L"Current Rotation: %d/%d", m_nCurrentRotation, GetRotationCount()));
    m_lblRotation.Invalidate();
}

void CImageEditorUnitSubWindow::UpdateDefaultRotationLabel() {
    if (!m_pImage) return;
    m_lblDefaultRotation.SetWindowText(
        UnitPanelFormat(2264, L"Default Rotation: %d/%d", m_pImage->GetDefaultRotation(), GetRotationCount()));
    // The default rotation can be changed only while the base images are shown;
    // StepDefaultRotation makes the same test.
    const bool base = m_nView == kViewBase;
    for (CWnd* w : {static_cast<CWnd*>(&m_lblDefaultRotation), static_cast<CWnd*>(&m_btnNextDefault),
                    static_cast<CWnd*>(&m_btnPreviousDefault)})
        w->EnableWindow(base);
    m_lblDefaultRotation.Invalidate();
}

void CImageEditorUnitSubWindow::UpdateFrameLabel() {
    if (!m_pImage) return;
    // StepFrame relies on this clamp: it adds its step unchecked and calls here before anything is
    // drawn.
    ClampFrame();
    const int count = GetFrameCount();
    // Frame index 0 of 8 reads 1/8; without frames the label reads 0/0 rather than 1/0.
    m_lblFrame.SetWindowText(count > 0 ? UnitPanelFormat(2272, L"Animation Frame: %d/%d", m_nCurrentFrame + 1, count)
                                       : UnitPanelFormat(2272, L"Animation Frame: %d/%d", 0, 0));
    const bool animated = m_nView == kViewMovement || m_nView == kViewCombat;
    for (CWnd* w : {static_cast<CWnd*>(&m_lblFrame), static_cast<CWnd*>(&m_btnNextFrame),
                    static_cast<CWnd*>(&m_btnPreviousFrame), static_cast<CWnd*>(&m_btnPlay)})
        w->EnableWindow(animated);
    m_lblFrame.Invalidate();
}

void CImageEditorUnitSubWindow::UpdateImageCenterFields() {
    if (!m_pImage) return;
    // A centre not set yet (a new image before its pictures) shows empty, not
    // as its stand-in value.
    auto shown = [](int value) {
        return value == CUnitTemplateImage::kNoCenter ? CString() : FormatString(L"%d", value);
    };
    const CString x = shown(m_pImage->GetImageCenterX()), y = shown(m_pImage->GetImageCenterY());
    // Without the flag, filling a box could come back through OnImageCenterChanged, which would
    // store the value again, drop the sprites and redraw for nothing.
    m_bFillingFields = true;
    m_pCenterXEdit->SetWindowText(x);
    m_pCenterYEdit->SetWindowText(y);
    m_bFillingFields = false;
}

// The pause is kept as text in the combat animation, so it is shown as it was typed. In other
// views the box is emptied and disabled.
void CImageEditorUnitSubWindow::UpdatePauseField() {
    if (!m_pImage) return;
    const CUnitTemplateCombatAnimationImage* a = m_nView == kViewCombat ? CurrentCombatAnimation() : nullptr;
    m_bFillingFields = true;
    m_pPauseEdit->SetWindowText(a ? a->m_strDefaultPause : CString());
    m_bFillingFields = false;
    m_pPauseEdit->EnableWindow(m_nView == kViewCombat);
}

void CImageEditorUnitSubWindow::UpdateSoundLabel() {
    if (!m_pImage) return;
    CString name = GetViewSound();
    // The record may hold a path, but the button shows the file name alone.
    if (!name.IsEmpty()) name = UnitPanelBareName(name);
    CString caption;
    caption.Format(L"%s %s", GetLanguageText(2273, L"Sound:").GetString(), name.GetString());
    m_btnSound.SetWindowText(caption);
    const int width = GetTextWidth(caption, nullptr);
    // The button grows with the sound's name, and the play button is then moved to its new right
    // edge. SWP_NOMOVE makes the two zeros count for nothing.
    m_btnSound.SetWindowPos(nullptr, 0, 0, width + 20, 24, SWP_NOMOVE | SWP_NOZORDER);
    CRect r(width + 140, 324, width + 170, 348);
    // The rectangle is in content coordinates, while a child window is placed in client
    // coordinates, so the scroll offset is taken off. With a caption 90 wide and the panel
    // scrolled down by 30, the button lands at 230, 294.
    m_btnPlaySound.SetWindowPos(nullptr, r.left - m_nScrollX, r.top - m_nScrollY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_btnSound.EnableWindow(m_nView == kViewBase || m_nView == kViewCombat);
    m_btnSound.Invalidate();
}

// The one refresh for all controls that depend on the view, to be called after m_nView or the
// record changes. It does not touch the preview, so callers follow it with ShowCurrentImage.
void CImageEditorUnitSubWindow::UpdateViewHeading() {
    if (!m_pImage) return;
    CString caption;
    const CString view = GetLanguageText(2262, L"View:");
    switch (m_nView) {
        case kViewMovement:
            caption.Format(L"%s %s", view.GetString(), GetLanguageText(2266, L"Movement Animation").GetString());
            break;
        case kViewStaticCombat:
            caption.Format(L"%s %s", view.GetString(), GetLanguageText(2284, L"Static Combat Image").GetString());
            break;
        case kViewCombat:
            caption.Format(L"%s %s %s", view.GetString(), GetLanguageText(2268, L"Combat Animation").GetString(),
                           m_strCurrentCombatAnimation.GetString());
            break;
        default: caption.Format(L"%s %s", view.GetString(), GetLanguageText(2263, L"Base Images").GetString()); break;
    }
    m_btnView.SetWindowText(caption);
    m_btnView.Invalidate();
    UpdateDefaultRotationLabel();
    UpdateCurrentRotationLabel();
    UpdateImageCenterFields();
    UpdateFrameLabel();
    UpdatePauseField();
    UpdateSoundLabel();
}

// ---- Commands ----

BOOL CImageEditorUnitSubWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The low word of wParam is the control's id and the high word its notification code.
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (code == EN_CHANGE) {
        // The change comes from the panel filling its own boxes, so it counts as handled and the
        // record is left alone.
        if (m_bFillingFields) return TRUE;
        switch (id) {
            case kDescriptionEdit: OnDescriptionChanged(); return TRUE;
            case kCenterXEdit: OnImageCenterChanged(true); return TRUE;
            case kCenterYEdit: OnImageCenterChanged(false); return TRUE;
            case kPauseEdit: OnPauseChanged(); return TRUE;
            default: break;
        }
    }
    if (code == 0 || code == BN_CLICKED) {
        switch (id) {
            case kNextRotation: OnNextRotation(); return TRUE;
            case kPreviousRotation: OnPreviousRotation(); return TRUE;
            case kNextDefaultRotation: OnNextDefaultRotation(); return TRUE;
            case kPreviousDefaultRotation: OnPreviousDefaultRotation(); return TRUE;
            case kNextFrame: OnNextFrame(); return TRUE;
            case kPreviousFrame: OnPreviousFrame(); return TRUE;
            case kPlayAnimation: OnPlayAnimation(); return TRUE;
            case kPlaySound: OnPlaySound(); return TRUE;
            case kChooseSound: OnChooseSound(); return TRUE;
            case kChooseView: OnChooseView(); return TRUE;
            // The style numbers run grey, blue, green, unlike the buttons, which stand grey,
            // green, blue from left to right.
            case kGreyBackground: OnBackground(0); return TRUE;
            case kBlueBackground: OnBackground(1); return TRUE;
            case kGreenBackground: OnBackground(2); return TRUE;
            default: break;
        }
    }
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

LRESULT CImageEditorUnitSubWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // wParam carries the id that was passed to ShowAt, which tells the view popup from the sound
    // popup.
    if (message == WM_POPUP_CHOSEN) {
        OnPopupItemChosen(static_cast<UINT>(wParam));
        return 1;
    }
    if (message == WM_SIZE) LayoutChildren();
    return CGeneralSubWindow2::WindowProc(message, wParam, lParam);
}

void CImageEditorUnitSubWindow::StepRotation(int step) {
    if (!m_pImage) return;
    // Turns only the preview; the record's default rotation is not touched.
    m_nCurrentRotation += step;
    ClampCurrentRotation();
    UpdateCurrentRotationLabel();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::StepDefaultRotation(int step) {
    if (!m_pImage || m_nView != kViewBase) return;
    // The stepped value may be out of range for a moment: with 16 rotations, 15 plus 1 stores 16,
    // and ClampDefaultRotation turns it into 0.
    m_pImage->SetDefaultRotation(m_pImage->GetDefaultRotation() + step);
    ClampDefaultRotation();
    UpdateDefaultRotationLabel();
    // Rebuilt after the new rotation is stored and before ShowPicture, which reads the record's
    // picture.
    m_pImage->BuildPictureFromFrame();
    ShowPicture();
}

void CImageEditorUnitSubWindow::StepFrame(int step) {
    if (!m_pImage) return;
    m_nCurrentFrame += step;
    UpdateFrameLabel();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::OnPlayAnimation() {
    if (!m_pImage) return;
    // The button toggles: a second press stops the animation on its current frame, and the next
    // start begins again at the first.
    m_bPlaying = !m_bPlaying;
    if (!m_bPlaying) return;
    m_nCurrentFrame = 0;
    if (m_nView == kViewCombat) OnPlaySound();
}

void CImageEditorUnitSubWindow::OnPlaySound() {
    if (!m_pImage || !g_pSoundManager) return;
    const CString name = GetViewSound();
    if (name.IsEmpty()) return;
    // Sounds are looked up by bare file name. One that is not found gives null, and nothing plays.
    if (CBCSound* sound = g_pSoundManager->GetSound(UnitPanelBareName(name))) sound->Play();
}

void CImageEditorUnitSubWindow::OnTimer(uintptr_t id) {
    if (id != kPlayTimer) {
        CGeneralSubWindow2::OnTimer(id);
        return;
    }
    if (!m_pImage || !m_bPlaying) return;
    // Advanced first and checked after: with 3 frames, a movement animation goes 0, 1, 2, 0, while
    // a combat animation reaches 3, is set back to 2 and stops.
    ++m_nCurrentFrame;
    const int count = GetFrameCount();
    switch (m_nView) {
        case kViewMovement:
            // Loops.
            if (m_nCurrentFrame >= count) m_nCurrentFrame = 0;
            break;
        case kViewCombat:
            // Plays once and stays on its last frame.
            if (m_nCurrentFrame >= count) {
                m_nCurrentFrame = std::max(0, count - 1);
                m_bPlaying = false;
            }
            break;
        // Still pictures have nothing to play, so a start in such a view ends at its first tick,
        // without a redraw.
        default: m_bPlaying = false; return;
    }
    UpdateFrameLabel();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::OnBackground(int style) {
    if (!m_pPreview) return;
    m_pPreview->m_nBackgroundStyle = style;
    m_pPreview->Invalidate(FALSE);
}

void CImageEditorUnitSubWindow::OnDescriptionChanged() {
    // Written through on every change, so the record follows the box without a separate save step.
    if (m_pImage) m_pImage->SetExtraText(m_pDescriptionEdit->WindowText());
}

void CImageEditorUnitSubWindow::OnImageCenterChanged(bool x) {
    if (!m_pImage) return;
    // Blank text unsets this coordinate, but text without digits, such as "abc" or a lone minus,
    // reads as 0, which counts as set.
    CString text = (x ? m_pCenterXEdit : m_pCenterYEdit)->WindowText();
    // An emptied field leaves the centre unset: the first picture gives it.
    const int value = text.Trim().IsEmpty() ? CUnitTemplateImage::kNoCenter : UnitPanelReadInt(text);
    if (x) m_pImage->SetImageCenterX(value);
    else m_pImage->SetImageCenterY(value);
    // Dropped so that ShowCurrentImage converts the frames again after the centre has changed.
    m_Sprites.clear();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::OnPauseChanged() {
    if (m_nView != kViewCombat) return;
    // Stored as typed, without a check that it is a number.
    if (CUnitTemplateCombatAnimationImage* a = CurrentCombatAnimation()) a->m_strDefaultPause = m_pPauseEdit->WindowText();
}

// ---- Popups ----

void CImageEditorUnitSubWindow::OnChooseView() {
    if (!m_pImage) return;
    CRect r;
    m_btnView.GetWindowRect(&r);
    auto* popup = new CGeneralPopup3(this);
    popup->AddItem(CString(), GetLanguageText(2263, L"Base Images"), kItemBase, 0, CString());
    // A view is offered only when it has something to show. For static combat pictures, rotation 0
    // stands for the whole set.
    if (m_pImage->GetMovementAnimation().GetFrameCount() > 0)
        popup->AddItem(CString(), GetLanguageText(2266, L"Movement Animation"), kItemMovement, 0, CString());
    if (const CUnitImageFrame* first = m_pImage->GetCombatFrameSprite(0); first && first->HasPixels())
        popup->AddItem(CString(), GetLanguageText(2284, L"Static Combat Image"), kItemStaticCombat, 0, CString());
    for (int i = 0; i < m_pImage->GetCombatAnimationImageCount(); ++i) {
        const CUnitTemplateCombatAnimationImage* a = m_pImage->GetCombatAnimationImage(i);
        CString text;
        text.Format(L"%s %s", GetLanguageText(2268, L"Combat Animation").GetString(), a->m_strName.GetString());
        // All combat animations share one item value; the name in the last argument tells them
        // apart, and OnPopupItemChosen reads it back as m_strChosenExtra.
        popup->AddItem(CString(), text, kItemCombat, 0, a->m_strName);
    }
    popup->AddSeparator();
    popup->AddItem(CString(), GetLanguageText(2275, L"Add Base Images"), kItemAddBase, 0, CString());
    popup->AddItem(CString(), GetLanguageText(2267, L"Add Movement Animation"), kItemAddMovement, 0, CString());
    popup->AddItem(CString(), GetLanguageText(2282, L"Add Static Combat Image"), kItemAddStaticCombat, 0, CString());
    popup->AddItem(CString(), GetLanguageText(2269, L"Add Combat Animation"), kItemAddCombat, 0, CString());
    popup->ShowAt(r.left + 26, r.top - 2, 10 * popup->m_nItemHeight, this, kChooseView);
}

void CImageEditorUnitSubWindow::OnChooseSound() {
    // These are the two views that have a sound, the same ones as in GetViewSound.
    if (!m_pImage || (m_nView != kViewBase && m_nView != kViewCombat)) return;
    CRect r;
    m_btnSound.GetWindowRect(&r);
    namespace fs = std::filesystem;
    std::vector<CString> names;
    std::error_code ec;
    const fs::path folder(qel::NativePath(qel::JoinPath(qel::GetDataFolder(), L"Sound")));
    // The error_code forms do not throw on a file system error: a missing folder gives an empty
    // list, and an error midway keeps the names found so far.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        const CString name(qel::Utf8ToWide(it->path().filename().string()));
        // The comparison is case-sensitive, so the extension must be in lower case to be listed.
        if (name.Right(4) == L".snd" || name.Right(4) == L".wav") names.push_back(name);
    }
    // The file system's order differs between machines: by name here.
    std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) { return a.Compare(b) < 0; });
    auto* popup = new CGeneralPopup3(this);
    // The items share the value 0, so the chosen sound is known by its name alone.
    for (const CString& name : names) popup->AddItem(CString(), name, 0, 0, name);
    popup->ShowAt(r.left + 26, r.top - 2, 10 * popup->m_nItemHeight, this, kChooseSound);
}

void CImageEditorUnitSubWindow::OnPopupItemChosen(UINT notifyId) {
    // The Add methods use m_pImage without a test and rely on this one.
    if (!m_pImage) return;
    if (notifyId == kChooseSound) {
        const CString name = CGeneralPopup3::m_strChosenExtra;
        if (m_nView == kViewBase) {
            m_pImage->SetSelectSound(name);
        } else if (m_nView == kViewCombat) {
            if (CUnitTemplateCombatAnimationImage* a = CurrentCombatAnimation()) a->m_strSound = name;
        }
        UpdateSoundLabel();
        return;
    }
    if (notifyId != kChooseView) return;
    switch (CGeneralPopup3::m_nChosenValue) {
        case kItemBase: m_nView = kViewBase; break;
        case kItemMovement: m_nView = kViewMovement; break;
        case kItemStaticCombat: m_nView = kViewStaticCombat; break;
        case kItemCombat:
            m_nView = kViewCombat;
            // Must be set before the refresh below, because the frame count, pause and sound are
            // found through this name.
            m_strCurrentCombatAnimation = CGeneralPopup3::m_strChosenExtra;
            break;
        // The Add methods refresh the panel themselves, and the user may cancel them, so the view
        // is left to them.
        case kItemAddBase: AddBaseImages(); return;
        case kItemAddMovement: AddMovementAnimation(); return;
        case kItemAddStaticCombat: AddStaticCombatImages(); return;
        case kItemAddCombat: AddCombatAnimation(); return;
        default: return;
    }
    UpdateViewHeading();
    ShowCurrentImage();
}

// ---- Adding pictures ----

CString CImageEditorUnitSubWindow::ChoosePngFile() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"*.png|*.png||", this);
    // An empty result means cancelled, and callers then leave the record as it was.
    if (dialog.DoModal() != IDOK) return CString();
    return dialog.GetPathName();
}

bool CImageEditorUnitSubWindow::ShowNamingNotice(int textId, const wchar_t* english) {
    CWarningDialog notice(1, GetLanguageText(52, L"Notification"), GetLanguageText(textId, english), false, this);
    return notice.DoModal() == IDOK;
}

// The centre counts as set as soon as one coordinate is: with x at 20 and y unset, neither is
// changed.
void CImageEditorUnitSubWindow::SetCenterIfUnset(int x, int y) {
    if (m_pImage->GetImageCenterX() != CUnitTemplateImage::kNoCenter ||
        m_pImage->GetImageCenterY() != CUnitTemplateImage::kNoCenter)
        return;
    m_pImage->SetImageCenterX(x);
    m_pImage->SetImageCenterY(y);
}

void CImageEditorUnitSubWindow::AddBaseImages() {
    CBaseImageLoaderDialog kind(this);
    if (kind.DoModal() != IDOK) return;
    const CString path = ChoosePngFile();
    if (path.IsEmpty()) return;
    // A choice of 1 loads the file as a single image; 0 loads it as one of sixteen rotation
    // pictures.
    m_pImage->SetFramesFromFile(path, kind.m_nChoice == 1);
    // The loader logged each picture it could not read; the user hears it.
    for (int i = 0; i < m_pImage->GetNumberOfImages(); ++i) {
        const CUnitImageFrame* frame = m_pImage->GetFrameSprite(i);
        // One beep is enough however many pictures are missing, so the loop ends at the first.
        if (!frame || !frame->HasPixels()) {
            Beep(500, 10);
            break;
        }
    }
    m_pImage->BuildPictureFromFrame();
    const CUnitPicture& picture = m_pImage->GetPicture();
    // Needs the picture built just above, as the centre is half its size: 64 by 48 gives 32, 24. A
    // centre that was already set stays.
    SetCenterIfUnset(picture.GetWidth() / 2, picture.GetHeight() / 2);
    SetUnitImage(m_pImage);
}

void CImageEditorUnitSubWindow::AddMovementAnimation() {
    if (!ShowNamingNotice(2280, L"Animation filenames need to end with '-rxx-fxxxx.png',\n  which indicates the rotation "
                                L"and frame values.\n\nExample: Tank-r00-f0001.png, Tank-r00-f0002.png, etc."))
        return;
    const CString path = ChoosePngFile();
    if (path.IsEmpty()) return;
    // Animations use a fixed centre instead of one taken from a picture's size, and it is set
    // before the files are loaded.
    SetCenterIfUnset(32, 32);
    m_pImage->SetMovementAnimationFromFile(path);
    SetUnitImage(m_pImage);
    // Comes after SetUnitImage, which has put the view back to the base images.
    m_nView = kViewMovement;
    UpdateViewHeading();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::AddStaticCombatImages() {
    if (!ShowNamingNotice(2283, L"Static combat filenames need to end with '-rxx.png',\n  which indicates the rotation "
                                L"value.\n\nExample: Infantry3-fire-r00.png, Infantry3-fire-r01.png,... "
                                L"Infantry3-fire-r15.png."))
        return;
    const CString path = ChoosePngFile();
    if (path.IsEmpty()) return;
    SetCenterIfUnset(32, 32);
    m_pImage->SetCombatFramesFromFile(path);
    SetUnitImage(m_pImage);
    m_nView = kViewStaticCombat;
    UpdateViewHeading();
    ShowCurrentImage();
}

void CImageEditorUnitSubWindow::AddCombatAnimation() {
    CGenericDialog naming(this);
    naming.m_strTitle = GetLanguageText(2281, L"Combat Animation Name");
    naming.m_strPrompt = GetLanguageText(14, L"Name:");
    if (naming.DoModal() != IDOK) return;
    CString name = naming.m_strText;
    name.Trim();
    // A combat animation is found again by its name alone, so a blank one is refused before any
    // file is asked for.
    if (name.IsEmpty()) return;
    if (!ShowNamingNotice(2280, L"Animation filenames need to end with '-rxx-fxxxx.png',\n  which indicates the rotation "
                                L"and frame values.\n\nExample: Tank-r00-f0001.png, Tank-r00-f0002.png, etc."))
        return;
    const CString path = ChoosePngFile();
    if (path.IsEmpty()) return;
    SetCenterIfUnset(32, 32);
    m_pImage->AddCombatAnimationFromFile(name, path);
    SetUnitImage(m_pImage);
    // The name and the view are set together before the refresh, so that the new animation is the
    // one found and shown.
    m_strCurrentCombatAnimation = name;
    m_nView = kViewCombat;
    UpdateViewHeading();
    ShowCurrentImage();
}

// Registers the function that builds this panel, so the caller receives it through the interface
// alone. It must run before a panel is asked for.
void InstallImageEditorUnitPanel() {
    SetImageEditorPanelMaker([](CWnd* parent, const CRect& rect) -> std::unique_ptr<IImageEditorUnitPanel> {
        auto panel = std::make_unique<CImageEditorUnitSubWindow>();
        // If Create fails, the unique_ptr deletes the panel here and the caller gets null.
        if (!panel->Create(rect, parent)) return nullptr;
        return panel;
    });
}
