// CCustomDialog: the base of every dialog. The window has no system frame; a
// skin of bitmap pieces draws the caption strip, borders, corners and
// background, small owner-drawn caption buttons stand in for the system ones,
// and the layer moves and sizes the frame where OnNcHitTest says so.
#pragma once

#include <cstdint>

#include "platform/gui/Controls.h"
#include "toolkit/BCStatic2.h"

class CMaskedBitmap;

// Background of the dialogs' text buttons.
extern const COLORREF g_crButtonFace;

// Pixel size of one of the empty dialog templates (134, 131, 102, 132),
// measured in dialog units at the fixed base units of 6 x 13 pixels.
CSize DialogTemplateSize(UINT templateId);

// What a modal run asks of the application object: the map window skips its
// next frames while the dialog comes up. Set once that object exists.
class IMapDrawingHost {
public:
    virtual ~IMapDrawingHost() = default;
    virtual void SuspendMapDrawing(int framesToSkip) = 0;
};
extern IMapDrawingHost* g_pMapDrawingHost;

// The dialog skin's pieces, in their load order.
enum class DialogSkin {
    ButtonBlank90,
    ButtonClose,
    ButtonCloseHover,
    ButtonMaximize,
    ButtonMaxHover,
    ButtonMinimize,
    ButtonMinHover,
    ButtonHelp,
    ButtonHelpHover,
    Background,
    IconNone,
    IconNoneSquare,
    URSquare,
    UR,
    LL,
    LLSquare,
    LR,
    LRSquare,
    LRResize,
    Dialog0UL,
    URNoBorder,
    Dialog0URSquare,
    Dialog0UR,
    TopNoBorder,
    Dialog0Top,
    Top,
    Bottom,
    Left,
    Right,
    TopDivider,
    TopDividerNoBorder,
    Count
};

// Command ids of the caption buttons.
constexpr UINT ID_CAPTION_CLOSE = 990;
constexpr UINT ID_CAPTION_MINIMIZE = 991;
constexpr UINT ID_CAPTION_MAXIMIZE = 992;
constexpr UINT ID_HELP = 57670;

class CCustomDialog : public CDialog {
public:
    explicit CCustomDialog(UINT templateId = 134, CWnd* parent = nullptr);
    ~CCustomDialog() override;

    intptr_t DoModal() override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Modeless from a numbered template.
    virtual BOOL Create(UINT templateId, CWnd* parent);
    using CDialog::Create;
    virtual BOOL CreateModeless(CWnd* parent);
    // A click of one of the dialog's generated controls (ids 10000 to 12000
    // come here by themselves).
    virtual void OnButtonGroupClicked(UINT id);
    // For the range handlers of derived dialogs.
    void OnCommandRange(UINT id) { OnButtonGroupClicked(id); }

    void AddOKCancelButtons();
    void AddOKButton();
    void AddCloseButton();
    // "Close" as the Cancel button, for a dialog that only shows: Escape takes it too.
    void AddCloseAsCancelButton();
    void ShowCloseButton(bool show);
    void ShowMaximizeButton(bool show);
    void ShowMinimizeButton(bool show);
    void ShowHelpButton(bool show);
    // Drawn at the next paint.
    void SetCaption(const CString& text) { m_strCaption = text; }
    virtual void DrawFrame(CDC* dc);

    // The shared skin, loaded by the first dialog's OnInitDialog.
    static CMaskedBitmap& Skin(DialogSkin piece);
    static void LoadSkinImages();

    bool m_bResizable = false;
    int m_nMinWidth = 230;
    int m_nMinHeight = 100;
    CRect m_rcClient;
    CMaskedBitmap* m_pIcon = nullptr;
    bool m_bFullCaptionStrip = true;
    bool m_bShowHelp = false;
    bool m_bShowMinimize = false;
    bool m_bShowMaximize = false;
    bool m_bShowClose = false;
    bool m_bRoundCorners = true;
    CString m_strCaption;
    CBCStatic2 m_btnClose;
    CBCStatic2 m_btnMaximize;
    CBCStatic2 m_btnMinimize;
    CBCStatic2 m_btnHelp;
    CBCStatic2 m_btnOK;
    CBCStatic2 m_btnCancel;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    virtual void OnSizing(UINT edge, CRect* rect);
    virtual LRESULT OnNcHitTest(CPoint screen);
    virtual void OnCloseButton();
    virtual void OnMaximizeButton();
    virtual void OnMinimizeButton();
    void LayoutCaptionButtons();
    // Maximised, or the main frame that fills the OS window: drawn without
    // border or rounded corners, and not sized by its edges.
    bool FillsFrame() const;

private:
    void SetRegionFor(const CRect& client, bool maximized);
    void MakeTextButton(CBCStatic2& button, int textId, const wchar_t* english, UINT id, int rightOffset);
    void ShowCaptionButton(CBCStatic2& button, bool& flag, bool show);
    bool m_bRegionMaximized = false;  // the window region was made for a maximized frame
};
