// CImageEditorUnitSubWindow: the unit-image editor's panel over one unit
// image record. It pages through the record's views (base images, movement
// animation, static combat image, named combat animations) by rotation and
// frame, plays the animations on its 25 ms timer, picks sounds, sets the
// image centre, default rotation, description and combat pause, and adds
// pictures from PNG files chosen in the open-file dialog. The preview is the
// main window's map window, borrowed while the panel lives (moved into the
// panel in the widget tree) and given back hidden.
#pragma once

#include <map>
#include <memory>

#include "states/EditorSeams.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CGLMapWindow2;
class CGLSprite;
class CUnitImageFrame;
class CUnitTemplateCombatAnimationImage;
class CUnitTemplateImage;

class CImageEditorUnitSubWindow : public CGeneralSubWindow2, public IImageEditorUnitPanel {
public:
    enum EView { kViewBase = 0, kViewMovement = 1, kViewStaticCombat = 2, kViewCombat = 3 };
    // Commands
    static constexpr UINT kNextRotation = 8916, kPreviousRotation = 8917;
    static constexpr UINT kNextDefaultRotation = 8914, kPreviousDefaultRotation = 8915;
    static constexpr UINT kNextFrame = 8920, kPreviousFrame = 8921;
    static constexpr UINT kPlayAnimation = 8922, kPauseEdit = 8923;
    static constexpr UINT kChooseSound = 8925, kPlaySound = 8926;
    static constexpr UINT kChooseView = 8910;
    static constexpr UINT kGreyBackground = 8794, kGreenBackground = 8066, kBlueBackground = 8311;
    static constexpr UINT kDescriptionEdit = 8291, kCenterXEdit = 8918, kCenterYEdit = 8919;
    static constexpr UINT kPlayTimer = 1014, kPlayPeriodMs = 25;
    // View popup values
    enum EViewItem { kItemBase = 1, kItemMovement = 2, kItemStaticCombat = 3, kItemCombat = 4,
                     kItemAddBase = 10, kItemAddMovement = 11, kItemAddStaticCombat = 12, kItemAddCombat = 13 };

    CImageEditorUnitSubWindow();
    ~CImageEditorUnitSubWindow() override;

    using CGeneralSubWindow2::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;
    void LayoutChildren() override;
    void SetUnitImage(CUnitTemplateImage* image);

    // IImageEditorUnitPanel
    CWnd* GetWnd() override { return this; }
    void SetUnitTemplate(CUnitTemplateImage* image) override { SetUnitImage(image); }
    CUnitTemplateImage* GetUnitTemplate() const override { return m_pImage; }
    void SetViewSize(int width, int height) override;

    // The view's frame count (0 without frames) and rotation count.
    int GetFrameCount() const;
    int GetRotationCount() const;
    // The frame the preview shows now, or null.
    const CUnitImageFrame* GetShownFrame() const;
    // The sound the view plays (selection sound or combat animation's).
    CString GetViewSound() const;

    // State
    CUnitTemplateImage* m_pImage = nullptr;  // not owned
    int m_nView = kViewBase;
    int m_nCurrentRotation = 10;
    int m_nCurrentFrame = 0;
    bool m_bPlaying = false;
    CString m_strCurrentCombatAnimation;
    CGLMapWindow2* m_pPreview = nullptr;  // borrowed

    // Widgets
    CBCStatic2 m_lblPicture, m_lblName, m_lblFileName, m_lblDescription, m_lblCenter;
    CBCStatic2 m_lblRotation, m_lblDefaultRotation, m_lblFrame, m_lblPause;
    CBCButton m_btnGrey, m_btnGreen, m_btnBlue;
    CBCButton m_btnView, m_btnSound, m_btnPlaySound, m_btnPlay;
    CBCButton m_btnNextRotation, m_btnPreviousRotation, m_btnNextDefault, m_btnPreviousDefault;
    CBCButton m_btnNextFrame, m_btnPreviousFrame;
    std::unique_ptr<CEdit> m_pDescriptionEdit, m_pCenterXEdit, m_pCenterYEdit, m_pPauseEdit;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    // Commands
    void OnNextRotation() { StepRotation(1); }
    void OnPreviousRotation() { StepRotation(-1); }
    void OnNextDefaultRotation() { StepDefaultRotation(1); }
    void OnPreviousDefaultRotation() { StepDefaultRotation(-1); }
    void OnNextFrame() { StepFrame(1); }
    void OnPreviousFrame() { StepFrame(-1); }
    void OnPlayAnimation();
    void OnPlaySound();
    void OnChooseSound();
    void OnChooseView();
    void OnBackground(int style);
    void OnDescriptionChanged();
    void OnImageCenterChanged(bool x);
    void OnPauseChanged();
    void OnPopupItemChosen(UINT notifyId);
    void StepRotation(int step);
    void StepDefaultRotation(int step);
    void StepFrame(int step);

    // Adding pictures (the chosen path, or empty on Cancel)
    CString ChoosePngFile();
    bool ShowNamingNotice(int textId, const wchar_t* english);
    void AddBaseImages();
    void AddMovementAnimation();
    void AddStaticCombatImages();
    void AddCombatAnimation();
    // An image centre still unset takes (x, y).
    void SetCenterIfUnset(int x, int y);

    // Showing
    void ClampCurrentRotation();
    void ClampDefaultRotation();
    void ClampFrame();
    void ShowCurrentImage();
    void ShowPicture();
    void UpdateCurrentRotationLabel();
    void UpdateDefaultRotationLabel();
    void UpdateFrameLabel();
    void UpdateImageCenterFields();
    void UpdatePauseField();
    void UpdateSoundLabel();
    void UpdateViewHeading();
    CUnitTemplateCombatAnimationImage* CurrentCombatAnimation() const;
    // The preview's picture of a frame (made once per frame shown).
    CGLSprite* SpriteFor(const CUnitImageFrame& frame);
    void BorrowPreview();
    void ReturnPreview();

    CWnd* m_pPreviewOwner = nullptr;  // the preview's parent before it was borrowed
    bool m_bFillingFields = false;    // edits being filled: their changes are ours
    CMaskedBitmap m_bmpColorSquare, m_bmpWhiteButton, m_bmpPlay;
    std::map<const CUnitImageFrame*, std::unique_ptr<CGLSprite>> m_Sprites;
};

// Installs the panel's maker for the image editor screen.
void InstallImageEditorUnitPanel();
