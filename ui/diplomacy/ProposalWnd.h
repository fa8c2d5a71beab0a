// CProposalWnd: the panel inside a mail window that shows a trade proposal
// travelling with the mail: each side's items, the mutual clauses, the
// status and the buttons that answer it. While the proposal is being written
// (state 1) its items are added and edited here; once sent, the recipient
// answers it, the proposer can cancel it and either party can end it when
// active. Each showing sends at most one answer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CTradeAgreement;

class CProposalWnd : public CGeneralSubWindow {
public:
    static constexpr int kWidth = 405;
    static constexpr UINT kAddOwn = 8209, kAddOther = 8210;
    static constexpr UINT kAccept = 2012, kDecline = 2013, kRefuse = 2014, kCounterOffer = 2015;
    static constexpr UINT kCancelOffer = 8211, kEndAgreement = 8212, kHelp = 8731;
    static constexpr UINT kPeaceTreaty = 8163, kAlliance = 8164, kPact = 8547;
    static constexpr COLORREF kLight = RGB(225, 225, 240);
    static constexpr COLORREF kMarked = RGB(200, 0, 0);
    static constexpr COLORREF kGrey = RGB(128, 128, 128);

    // One item line as shown.
    struct SLine {
        CString m_strText;
        UINT m_nCommand = 0;
        int m_nSide = -1;  // -1 for the clauses
        bool m_bMarked = false;
    };

    CProposalWnd();
    ~CProposalWnd() override;
    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;

    // Lays the window out for the agreement (not owned) and allows one answer.
    void ShowAgreement(CTradeAgreement* agreement);
    CTradeAgreement* GetAgreement() const { return m_pAgreement; }
    int GetHeight() const;
    // The owner lets the reader answer (buttons) or not (plain labels).
    void SetAnswersLive(bool live);
    // Called after every layout so that the owner can place the window again.
    std::function<void()> m_OnLayout;
    // The subject of the mail that carries the proposal (a counter-offer answers it).
    CString m_strMailSubject;

    // Commands
    void ShowAddItemPopup(UINT command);
    void OnPopupResult(int notifyId, const CString& key);
    void OnEditItem(UINT command);
    void EditNonAggressionPact();
    void OnAccept();
    void OnDecline();
    void OnRefuse();
    void OnCancelOffer();
    void OnEndAgreement();
    void OnCounterOffer();

    // What is shown, for its readers.
    const std::vector<SLine>& GetLines() const { return m_Lines; }
    CString GetStatusText() const { return m_strStatus; }
    CBCButton* FindControl(UINT id) const;
    bool CanRespond() const { return m_bCanRespond; }
    // The last answer sent to the server (0: none yet).
    int GetLastResponse() const { return m_nLastResponse; }
    int GetOwnSide() const { return m_nOwnSide; }
    CMaskedBitmap& MarkPicture() { return m_bmpX2Circle; }
    // The keys of the last add-item popup, with whether each was pickable.
    const std::vector<std::pair<CString, bool>>& GetPopupKeys() const { return m_PopupKeys; }

protected:
    void OnChildCommand(UINT id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout();
    void Changed();
    bool Respond(int response);
    CBCButton* AddControl(const CString& text, UINT id, const CRect& rect, COLORREF background);
    bool IsPreparing() const;

    CTradeAgreement* m_pAgreement = nullptr;
    int m_nOwnSide = 0, m_nOtherSide = 1;
    bool m_bCanRespond = false;
    bool m_bAnswersLive = false;
    int m_nLastResponse = 0;
    std::vector<std::unique_ptr<CBCButton>> m_Controls;
    std::vector<SLine> m_Lines;
    std::vector<std::pair<CString, bool>> m_PopupKeys;
    CString m_strStatus;
    int m_nItemsHeight = 0, m_nStatusHeight = 0, m_nEditHeight = 0;
    CMaskedBitmap m_bmpHelp, m_bmpX2Circle, m_bmpCheck1;
    std::unique_ptr<CBCButton> m_pHelp;
    std::unique_ptr<CBCButton> m_Frame[3];
};
