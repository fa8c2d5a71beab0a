// CTradeDialog2: the new trade agreement screen. The local player writes an
// offer to the open market or to another nation in the embedded trade
// window; with a computer partner the screen shows the partner's relation,
// attitude and trade desires, and its opinion of the offer in a gauge that
// timer 10 (every 500 ms) keeps up to date. Trade sends the offer as a
// trade-offer game event and closes the screen.
//
// At most one is open: it registers itself for the desires that arrive
// (command 8775, ui/diplomacy/TradeDesiresSlot.h). The screen owns its agreement.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/TradeWindow.h"

class CTradeAgreement;

// The partner's attitude towards the local player (0 to 1): its word and
// its bar colour, each by its own thresholds.
struct SAttitudeLook {
    int m_nTextId = 0;
    const wchar_t* m_pWord = L"";
    COLORREF m_crBar = 0;
};
SAttitudeLook LookOfAttitude(float attitude);
// The bar's text: "(50) Neutral".
CString AttitudeText(float attitude);
// Which of the gauge's six blocks are red for an opinion value.
std::vector<bool> OpinionGaugeBlocks(int value);
// The next partner from `current` by `step` (+1 or -1) among 0 (the open
// market) and the players 1 to 10: numbers past 10 wrap to 0 and below 0 to
// 10; the local player and players out of the game or missing are skipped.
template <class Usable>
int StepTradePartner(int current, int step, int local, Usable usable) {
    int n = current;
    for (int i = 0; i < 12; ++i) {
        n += step;
        if (n > 10) n = 0;
        if (n < 0) n = 10;
        if (n == 0) return 0;
        if (n != local && usable(n)) return n;
    }
    return 0;
}

class CTradeDialog2 : public CCustomDialog {
public:
    static constexpr UINT kPrevious = 8751, kNext = 8752, kRequestOpinion = 8773, kPartner = 8774,
                          kDesiresArrived = 8775, kTrade = 8144;
    static constexpr UINT kOpinionTimer = 10;
    static constexpr int kNoOpinion = -1000;
    enum EPartner { enumOpenMarket = 0, enumHuman = 1, enumComputer = 2 };

    explicit CTradeDialog2(CWnd* parent = nullptr);
    ~CTradeDialog2() override;
    BOOL OnInitDialog() override;

    void RebuildLayout();
    void OnChoosePartner();
    void OnPopupResult(int notifyId, int value);
    void OnPreviousPartner();
    void OnNextPartner();
    // Asks the computer partner's opinion of the offer as it stands.
    void RequestOpinion();
    void OnDesiresArrived();
    void OnTrade();
    // The timer's work: the stored opinion into the text and gauge.
    void UpdateOpinion();

    // Readers
    CTradeAgreement* GetAgreement() const { return m_pAgreement.get(); }
    int GetPartner() const;
    int GetPartnerKind() const { return m_nPartnerKind; }
    CTradeWindow& GetTradeWindow() { return m_wndTrade; }
    CBCButton* GetPartnerButton() const { return m_pPartnerButton; }
    CBCButton* GetAttitudeBar() const { return m_pAttitudeBar; }
    CBCButton* GetDesiresPanel() const { return m_pDesires; }
    CBCButton* GetGauge() const { return m_pGauge; }
    CBCButton* GetAcceptMark() const { return m_pAccept; }
    CBCButton* GetOpinionText() const { return m_pOpinion; }
    int GetShownValue() const { return m_nShownValue; }
    CMaskedBitmap& RedBlock() { return m_bmpRed; }
    CMaskedBitmap& GreyBlock() { return m_bmpGrey; }
    CMaskedBitmap& CheckedBox() { return m_bmpChecked; }
    CMaskedBitmap& UncheckedBox() { return m_bmpUnchecked; }
    int GetOpinionRequests() const { return m_nOpinionRequests; }
    int GetDesiresRequests() const { return m_nDesiresRequests; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    CBCButton* AddPanel(const CRect& rect, COLORREF background, const CString& text = CString(), UINT id = 0);
    void SetPartner(int partner);
    void ClearStoredOpinion();
    void DrawDesires();
    void PlaceBottom();
    int LocalPlayer() const;

    std::unique_ptr<CTradeAgreement> m_pAgreement;
    int m_nPartnerKind = enumOpenMarket;
    int m_nDesiresAskedOf = -1;
    int m_nShownValue = kNoOpinion;
    CString m_strShownText;
    int m_nOpinionRequests = 0, m_nDesiresRequests = 0;
    bool m_bCreated = false;

    CGeneralWindow m_wndContent;
    CTradeWindow m_wndTrade;
    std::vector<std::unique_ptr<CBCButton>> m_Layout;  // rebuilt with every partner
    // The layout before the last rebuild: the partner arrows rebuild from
    // their own click, so their buttons live on, hidden, until the next one.
    std::vector<std::unique_ptr<CBCButton>> m_RetiredLayout;
    CBCButton* m_pPartnerButton = nullptr;
    CBCButton* m_pAttitudeBar = nullptr;
    CBCButton* m_pDesires = nullptr;
    CBCButton* m_pOpinionLine = nullptr;
    CBCButton* m_pOpinion = nullptr;
    CBCButton* m_pGauge = nullptr;
    CBCButton* m_pAccept = nullptr;
    CBCButton m_btnTrade;
    CMaskedBitmap m_bmpPrevious, m_bmpNext, m_bmpRed, m_bmpGrey, m_bmpBar, m_bmpBarMarker, m_bmpChecked,
        m_bmpUnchecked;
    CMaskedBitmap m_bmpIron, m_bmpFood, m_bmpOil;  // the desires' goods
};
