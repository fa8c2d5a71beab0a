// CBaseImageLoaderDialog: asks whether new base images are one picture or
// sixteen rotation pictures; the opener reads m_nChoice after IDOK.
#pragma once

#include "toolkit/CustomDialog.h"

class CBaseImageLoaderDialog : public CCustomDialog {
public:
    static constexpr UINT kSingleImage = 8927;
    static constexpr UINT kRotationImages = 8928;

    explicit CBaseImageLoaderDialog(CWnd* parent = nullptr);
    ~CBaseImageLoaderDialog() override;

    int m_nChoice = 0;  // 1 single image, 0 sixteen rotation images
    CBCStatic2 m_lblText;
    CBCStatic2 m_btnSingle;
    CBCStatic2 m_btnRotations;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnSingleImage();
    void OnRotationImages();
    void ShowChoice();
};
