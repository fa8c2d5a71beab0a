// CInternalMailWindow: the scrolling panel that shows one mail: its body
// (read-only when reading, editable when writing), the answers a computer
// player offers (the reader picks one, once), a team suggestion with each
// member's answer and Accept and Decline, the map locations the mail points
// to, and the trade proposal that travels with it (an embedded proposal
// window). The suggestion's status is checked every 100 ms.
#pragma once

#include <memory>
#include <vector>

#include "core/IntList.h"
#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CGameEvent_IMail;
class CPlayerTeam;
class CProposalWnd;
class CTradeAgreement;

class CInternalMailWindow : public CGeneralSubWindow {
public:
    static constexpr UINT kBody = 1300;
    static constexpr UINT kFirstOption = 21000, kLastOption = 21100;
    static constexpr UINT kAcceptTeam = 8537, kDeclineTeam = 8538;
    static constexpr UINT kFirstLocation = 9000, kLastLocation = 9999;
    static constexpr UINT kTimer = 1;
    static constexpr COLORREF kLight = RGB(225, 225, 240);

    CInternalMailWindow();
    ~CInternalMailWindow() override;
    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent, bool hasBody, bool editable);

    // The mail is not owned; null empties the window.
    void SetMail(CGameEvent_IMail* mail);
    CGameEvent_IMail* GetMail() const { return m_pMail; }
    void ShowProposal(bool show);
    bool IsProposalShown() const { return m_bProposalShown; }
    void SetProposal(CTradeAgreement* agreement);
    void Layout(bool force);
    // Makes the proposal's answer buttons live (views where the reader may answer).
    void SetAnswersLive(bool live);

    // Commands
    void OnOption(UINT id);
    void OnAcceptTeam();
    void OnDeclineTeam();
    void OnLocation(UINT id);
    void UpdateSuggestionStatus();

    // What is shown, for its readers.
    CProposalWnd& GetProposalWnd() { return *m_pProposal; }
    CEdit* GetBody() const { return m_pBody.get(); }
    CGeneralSubWindow& GetOptionsBox() { return m_wndOptions; }
    CGeneralSubWindow& GetSuggestionBox() { return m_wndSuggestion; }
    CGeneralSubWindow& GetLocationsBox() { return m_wndLocations; }
    const std::vector<std::unique_ptr<CBCButton>>& GetOptionButtons() const { return m_OptionButtons; }
    const std::vector<std::unique_ptr<CBCButton>>& GetLocationButtons() const { return m_LocationButtons; }
    const std::vector<std::unique_ptr<CBCButton>>& GetMemberRows() const { return m_MemberRows; }
    CBCButton* GetSuggestionLabel() const { return m_pStatusLabel; }
    CBCButton* GetAcceptButton() const { return m_pAccept; }
    CBCButton* GetDeclineButton() const { return m_pDecline; }
    CMaskedBitmap& Picture(int which) { return m_bmpBoxes[which]; }
    enum EBox { enumTicked, enumEmpty, enumRedX, enumGrey, enumBoxCount };
    // The panel's content height after the last layout.
    int GetLaidOutHeight() const { return m_nContentHeight; }

protected:
    void OnChildCommand(UINT id) override;
    void OnTimer(uintptr_t id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CPlayerTeam* FindSuggestedTeam() const;
    void AnswerTeam(bool approved);
    void SetBox(CBCButton& row, int box);

    CGameEvent_IMail* m_pMail = nullptr;
    bool m_bHasBody = false;
    bool m_bEditable = true;
    CString m_strSuggestionKey;
    CIntList m_SuggestedPlayers;
    CIntList m_Locations;
    int m_nLastLineCount = 0;
    bool m_bProposalShown = false;
    std::unique_ptr<CEdit> m_pBody;
    CGeneralSubWindow m_wndOptions, m_wndSuggestion, m_wndLocations;
    std::unique_ptr<CProposalWnd> m_pProposal;
    std::vector<std::unique_ptr<CBCButton>> m_OptionButtons, m_OptionFrame, m_SuggestionWidgets, m_MemberRows,
        m_LocationButtons;
    std::vector<int> m_MemberBoxes;
    CBCButton* m_pStatusLabel = nullptr;
    CBCButton* m_pAccept = nullptr;
    CBCButton* m_pDecline = nullptr;
    CMaskedBitmap m_bmpFace;
    CMaskedBitmap m_bmpBoxes[enumBoxCount];
};
