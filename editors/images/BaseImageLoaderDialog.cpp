/*
 * Asks whether a base image is a single picture or a set of 16 rotations. Two clickable labels act
 * as radio buttons: a click arrives in OnCommand, its handler stores the choice in m_nChoice, and
 * ShowChoice redraws both labels from that field. The layout hangs on the measured height of the
 * explanation, so it adapts to the language.
 */
#include "editors/images/BaseImageLoaderDialog.h"

#include "core/LanguageTable.h"
#include "toolkit/MaskedBitmap.h"

namespace {

// The radio pictures, loaded once.
CMaskedBitmap& BaseImageLoaderRadio(bool selected) {
    // Static, so the addresses passed to AddImage stay valid after ShowChoice returns and all
    // dialogs use the same two pictures.
    static CMaskedBitmap s_on, s_off;
    CMaskedBitmap& picture = selected ? s_on : s_off;
    // A width of 0 counts as not loaded yet, so a picture still without a size is tried again on
    // the next call.
    if (picture.GetWidth() == 0)
        picture.LoadImageFile(selected ? L"Data\\Images\\UI-radiobutton-checked.bmp" : L"Data\\Images\\UI-radiobutton-unchecked.bmp",
                              kMagenta, FALSE);
    return picture;
}

}  // namespace

CBaseImageLoaderDialog::CBaseImageLoaderDialog(CWnd* parent) : CCustomDialog(134, parent) {}

CBaseImageLoaderDialog::~CBaseImageLoaderDialog() {
    // Destroys the window while this class's members still exist; the test covers a dialog whose
    // window was never created.
    if (m_hWnd) DestroyWindow();
}

BOOL CBaseImageLoaderDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(52, L"Notification"));
    m_bResizable = false;
    ShowCloseButton(true);
    m_nMinWidth = 350;
    m_nMinHeight = 220;

    const CString text = WordWrapText(
        GetLanguageText(2277,
                        L"Base Images can either be a single image, or 16 images in different rotations.\nIf you load "
                        L"16 images, the filenames should end with 'xx.png' for different rotations.\n  Example: "
                        L"TankG6-r00.png, TankG6-r01.png, .. TankG6-r15.png.\n  Select one of these files and the "
                        L"application will find the others.\n\nImages should be no larger than 64 pixels by 64 pixels."),
        425, nullptr);
    // Everything below the text is placed from this height. With h = 100 the text ends at 155, the
    // choices start at 160 and 185, and the window is 270 high.
    const int h = GetTextSize(text, 500, nullptr).cy;
    m_lblText.CreateStatic(text, WS_CHILD | WS_VISIBLE, CRect(25, 45, 430, h + 55), this);
    m_lblText.m_crBackground = 0xB8AEA8;
    m_lblText.m_nTextFormat = 0;
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, 475, h + 170, SWP_NOMOVE | SWP_NOZORDER);

    m_btnSingle.Create(GetLanguageText(2278, L"Single Image"), WS_CHILD | WS_VISIBLE, CRect(30, h + 60, 200, h + 85),
                       this, kSingleImage);
    m_btnRotations.Create(GetLanguageText(2279, L"16 Rotation Images"), WS_CHILD | WS_VISIBLE,
                          CRect(30, h + 85, 200, h + 110), this, kRotationImages);
    for (CBCStatic2* b : {&m_btnSingle, &m_btnRotations}) {
        b->m_crBackground = g_crButtonFace;
        // Moves the caption right to leave room for the radio picture.
        b->m_nCaptionX = 20;
    }
    // Rotations are the default. The field must be set before ShowChoice, which reads it.
    m_nChoice = 0;
    ShowChoice();
    AddOKCancelButtons();
    return TRUE;
}

BOOL CBaseImageLoaderDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        case kSingleImage: OnSingleImage(); return TRUE;
        case kRotationImages: OnRotationImages(); return TRUE;
        // Other commands go to the base class.
        default: return CCustomDialog::OnCommand(wParam, lParam);
    }
}

void CBaseImageLoaderDialog::OnSingleImage() {
    // 1 stands for the single image, 0 for the rotations.
    m_nChoice = 1;
    ShowChoice();
}

void CBaseImageLoaderDialog::OnRotationImages() {
    m_nChoice = 0;
    ShowChoice();
}

void CBaseImageLoaderDialog::ShowChoice() {
    // The old picture is cleared first; otherwise each click would add one more to the label.
    m_btnSingle.ClearImages();
    m_btnSingle.AddImage(&BaseImageLoaderRadio(m_nChoice == 1), 5, 8, kMagenta, FALSE);
    m_btnSingle.Invalidate();
    m_btnRotations.ClearImages();
    m_btnRotations.AddImage(&BaseImageLoaderRadio(m_nChoice == 0), 5, 8, kMagenta, FALSE);
    m_btnRotations.Invalidate();
}
