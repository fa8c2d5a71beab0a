// CTradeDialog: the trade offer dialog. It shows one two-sided offer, what
// the local player gives ("You Offer:") and asks for ("You Request:"), with
// another nation or the open market, edits it in place through the item
// pickers, and sends it as a trade-offer game event.
//
// Use: construct, SetTradeAgreement (the caller's record, not owned), DoModal.
// An offer in state 2 or 5 is only shown; an active one (4) offers Cancel
// Trade, which ends it at the next turn (response 5 to the server). Any edit
// empties the record's id text, so an edited offer goes out as a new one.
#pragma once

#include <memory>
#include <vector>

#include "app/DiplomacyWindows.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CTradeAgreement;
class CWorldDescPlayer;

class CTradeDialog : public CCustomDialog, public ITradeAgreementView {
public:
    // Row commands, own side / other side.
    static constexpr UINT kMoney = 8145, kIron = 8147, kOil = 8149, kFood = 8151, kUnits = 8153, kCities = 8155,
                          kResources = 8157, kMap = 8159, kTechnology = 8161;
    static constexpr UINT kPeaceTreaty = 8163, kAlliance = 8164;
    static constexpr UINT kParty = 8168, kOffer = 8172, kEqualize = 8173, kClear = 8174, kCancelTrade = 8175;
    static constexpr int kPartyPopup = 10;
    static constexpr COLORREF kDisabledText = RGB(80, 80, 100);
    static constexpr COLORREF kOverStock = RGB(200, 0, 0);

    explicit CTradeDialog(CWnd* parent = nullptr);
    ~CTradeDialog() override;

    void SetTradeAgreement(CTradeAgreement* agreement);
    BOOL OnInitDialog() override;

    // Commands (nothing without an agreement or on an offer not editable)
    void EditGood(UINT command);  // money, iron, oil and food
    void EditObjects(UINT command);
    void EditTechnology(UINT command);
    void EditMap(UINT command);
    void OnPeaceTreaty();
    void OnAlliance();
    void OnChooseParty();
    void OnPopupResult(int notifyId, int value);
    void OnOffer();
    void OnEqualize();
    void OnClear();
    void OnCancelTrade();

    void UpdatePartyControls();
    void RefreshOffer();

    // ITradeAgreementView: an answer to the offer shown (it changed state) lays it out again.
    CString GetShownAgreementId() const override;
    void RefreshShownAgreement() override;

    // What the dialog shows, for its readers.
    struct SSummaryLine {
        CString m_strText;
        UINT m_nCommand = 0;
        CRect m_rect;  // in the summary box
        COLORREF m_crText = 0;
    };
    const std::vector<SSummaryLine>& GetSummary() const { return m_Summary; }
    CBCButton& GetOfferButton() { return m_btnOffer; }
    CBCButton& GetPartyButton() { return m_btnParty; }
    // The row label of the command in column 0 (own) or 1 (other).
    CBCButton* GetRowLabel(UINT command, int column);
    int GetOwnSide() const { return m_nOwnSide; }
    int GetOtherParty() const { return m_nOtherParty; }
    bool IsEditable() const { return m_bEditable; }
    bool IsCancelRequested() const { return m_bCancelRequested; }
    bool IsOfferEnabled() const { return m_bOfferEnabled; }
    // The new offer's id after Offer (empty when nothing was sent).
    const CString& GetSentOfferId() const { return m_strSentId; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int SideOfCommand(UINT command, UINT ownCommand) const { return command == ownCommand ? m_nOwnSide : m_nOtherSide; }
    bool CanEdit() const { return m_pAgreement && m_bEditable; }
    void Changed();
    void ShowButtonEnabled(CBCButton& button, bool enabled);
    void AddSummaryLine(const CString& text, UINT command, const CRect& rect, COLORREF colour);
    void SetPartyFace();

    CTradeAgreement* m_pAgreement = nullptr;  // not owned
    int m_nOwnSide = 0, m_nOtherSide = 1, m_nOtherParty = 0;
    bool m_bEditable = true, m_bActive = false, m_bCancelRequested = false, m_bOfferEnabled = false;
    CString m_strSentId;

    CGeneralWindow m_wndContent;
    CGeneralWindow m_wndSummary;
    CBCButton m_lblOwnName, m_btnParty, m_lblOffer, m_lblRequest;
    CBCButton m_Frame[4];
    std::vector<std::unique_ptr<CBCButton>> m_RowLabels[2];
    std::vector<std::unique_ptr<CBCButton>> m_SummaryButtons;
    std::vector<SSummaryLine> m_Summary;
    CBCButton m_btnOffer, m_btnClear, m_btnEqualize, m_btnCancelTrade;
};
