// The splash window of the start-up: a title picture, one of eight pictures
// chosen at random, a notice with the years, and once the pictures load a
// grey line counting them.
#pragma once

#include "platform/gui/Controls.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"

class CSplashDialog;

extern CSplashDialog* g_pSplashDialog;  // while the splash window exists
// Destroys the splash window, if there is one, and clears g_pSplashDialog.
void CloseSplashDialog();
extern int g_nImagesLoaded;             // the running image-loading pass
extern int g_nImagesToLoad;
// The language-folder lookup of data files, set by the application shell;
// null takes the path as it is.
extern CString (*g_pfnLocalizedFilePath)(const CString& path);

class CSplashDialog : public CDialog {
public:
    explicit CSplashDialog(CWnd* parent = nullptr);
    ~CSplashDialog() override;
    // Modeless from template 134.
    virtual BOOL Create(CWnd* parent);
    using CDialog::Create;
    BOOL OnInitDialog() override;
    // Grows the window once and shows "Loading Images (loaded/total)".
    void ShowLoadingProgress();

    // The eight pictures, by the random draw.
    static const wchar_t* const kPictures[8];
    static constexpr const wchar_t* kYears = L"2003-2026";

    CMaskedBitmap m_bmpTop;
    CBCStatic2 m_lblTop;
    int m_nHeight = 320;
    CMaskedBitmap m_bmpSplash;
    CBCStatic2 m_lblSplash;
    CBCStatic2 m_lineLeft;
    CBCStatic2 m_lineRight;
    CBCStatic2 m_lineTop;
    CBCStatic2 m_lineBottom;
    CMaskedBitmap m_bmpNotice;
    CBCStatic2 m_lblNotice;
    CBCStatic2 m_lblProgress;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
};
