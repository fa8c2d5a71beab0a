// CTradeWindow: one trade agreement as two columns of rows, the local
// player's side on the left, and the editing of the offer while it is being
// composed (state 1): amount steps and a drag handle, typed amounts, the Add
// popup and the diplomacy dialogs, the open market's netting and prices. The
// host owns the agreement; after every change the window posts WM_COMMAND
// 8773 to its parent.
#pragma once

#include <memory>
#include <vector>

#include "app/DiplomacyWindows.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCDragButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CTradeAgreement;

// What a row control carries: its good, one-time (0) or per turn (1), the
// agreement side and its step (-1, +1, or 0 for the drag handle).
struct STradeRowTag {
    int m_nGood = -1;
    int m_nKind = 0;
    int m_nSide = 0;
    int m_nStep = 0;
};

// Row controls may be deleted by the rebuild their own click starts: they
// leave the screen at once and are freed after that message.
class CTradeRowButton : public CBCButton {
public:
    STradeRowTag m_Tag;
    bool m_bFreeWhenDestroyed = false;

protected:
    void PostNcDestroy() override {
        if (m_bFreeWhenDestroyed) delete this;
    }
};

class CTradeDragButton : public CBCDragButton {
public:
    STradeRowTag m_Tag;
    bool m_bFreeWhenDestroyed = false;

protected:
    void PostNcDestroy() override {
        if (m_bFreeWhenDestroyed) delete this;
    }
};

// Frees a control now, or, for a row control, after the current message.
struct STradeControlDeleter {
    void operator()(CWnd* control) const;
};
using TradeControlPtr = std::unique_ptr<CWnd, STradeControlDeleter>;

class CTradeWindow : public CGeneralSubWindow2, public ITradeAgreementView {
public:
    static constexpr UINT kOfferChanged = 8773;
    static constexpr UINT kFirstAmountCommand = 8755;  // to 8770
    static constexpr UINT kFirstControlId = 10000;     // to 11000
    static constexpr UINT kAddLeft = 8209, kAddRight = 8210;
    static constexpr int kMaxAmount = 1000000;
    enum EPartner { enumOpenMarket = 0, enumHuman = 1, enumComputer = 2 };

    CTradeWindow();
    ~CTradeWindow() override;

    // Showing
    // Stores the agreement (not owned) and rebuilds every row.
    void SetTradeAgreement(CTradeAgreement* agreement);
    CTradeAgreement* GetTradeAgreement() const { return m_pAgreement; }
    int GetPartnerKind() const { return m_nPartnerKind; }
    // The -1, drag and +1 controls of a row, and its blank box.
    void AddAmountControls(COLORREF colour, int left, int y, UINT rowCommand);
    // Redraws one amount display: background, box, over-stock mark and texts.
    void UpdateAmountDisplay(CBCButton* display, bool perTurn, const CString& prefix, const CString& label, int amount,
                             int available);
    void NotifyOfferChanged();

    // Editing (column 0 left, 1 right; nothing unless the agreement is in state 1)
    void ShowAddItemPopup(int column);
    void EditAmount(UINT command);
    void EditGoodAmounts(int good, int column);
    void EditObjects(int mode, int column);
    void EditTechnologies(int column);
    void EditMapInformation(int column);
    void TogglePeaceTreaty();
    void ToggleAlliance();
    void EditNonAggressionPact();
    void OnChildCommand(UINT id) override;
    LRESULT OnPopupResult(UINT notifyId);

    // ITradeAgreementView
    CString GetShownAgreementId() const override;
    void RefreshShownAgreement() override { SetTradeAgreement(m_pAgreement); }

    // What the rows show (for readers and tests)
    CBCButton* GetAmountDisplay(int good, int kind, int side) const { return m_pDisplays[good][kind][side]; }
    CBCButton* GetAddButton(int column) const { return m_pAddButtons[column]; }
    const std::vector<TradeControlPtr>& GetControls() const { return m_Controls; }
    int GetLeftSide() const { return m_nSide[0]; }
    // The row controls of the amount row (good, kind, side): -1, drag, +1.
    CWnd* FindAmountControl(int good, int kind, int side, int step) const;

protected:
    // The six pictures, once the program's folder is known.
    BOOL OnCreated() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SColumn {
        int left = 0, right = 0, side = 0, y = 0;
    };
    bool IsEditable() const;
    int ColumnOfCommand(UINT command, UINT first) const { return command == first ? 0 : 1; }
    int LocalPlayer() const;
    void DeleteControls();
    template <class T> T* AddControl(T* control);
    CTradeRowButton* MakeButton(const CString& caption, const CRect& rect, UINT id, COLORREF colour);
    void AddAmountRow(SColumn& column, int good, int kind, bool controls);
    void AddObjectRow(SColumn& column, const CString& text, CMaskedBitmap* icon, UINT command, bool checkOwner,
                      int objectId, COLORREF colour = RGB(255, 255, 255), int captionX = 60);
    void AddBand(int y);
    // Each returns the height of the taller column.
    int BuildOpenMarket();
    int BuildPartner();
    void RedrawAmount(int good, int kind, int side);
    // Open market: no good both given and received, and the money priced.
    void NetAndPrice(bool oneTime, bool perTurn);
    void OnAmountStep(CWnd* control, const STradeRowTag& tag);
    int& Amount(int good, int kind, int side);

    CTradeAgreement* m_pAgreement = nullptr;  // not owned
    int m_nSide[2] = {0, 1};                  // side shown by the left and right column
    int m_nPartnerKind = enumOpenMarket;
    UINT m_nNextId = kFirstControlId;
    CMaskedBitmap m_bmpNotOwned, m_bmpAddFace, m_bmpMinus, m_bmpUpDown, m_bmpPlus, m_bmpEmpty;
    std::vector<TradeControlPtr> m_Controls;  // every row control, owned
    CBCButton* m_pDisplays[4][2][2] = {};           // good, kind, side
    CBCButton* m_pAddButtons[2] = {};
};
