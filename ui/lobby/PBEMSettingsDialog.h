// CPBEMSettingsDialog: "PBEM Settings" during a game. "This Game" sets the
// e-mail notifications the web server keeps for this seat and how often the
// program polls for play-by-email updates; "View Events" lists the events
// the shown world received; "View All PBEM Games" lists the web server's
// games. OK stores; Cancel drops.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCListDisplay.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/TabOutline.h"

class CEdit;
class CWorldDesc;

// Seconds since 1970 of "YYYYMMDDhhmmss" or "YYYY-MM-DD hh:mm:ss" read as
// UTC; 0 for any other text or a year below 1.
long long ParseTimestampText(const std::string& text);
// "%b %d, %Y" of such a time; empty for 0.
CString FormatEventDate(long long time);

class CPBEMSettingsDialog : public CCustomDialog {
public:
    static constexpr UINT kTabThisGame = 8991, kTabEvents = 9000, kTabAllGames = 8992, kEmail = 8567,
                          kNotifySubmitted = 8950, kNotifyProcessed = 8949, kMinutes = 8951;
    // Connect and total time-outs of every request: a dead server answers
    // with a failure, never a hang.
    static constexpr int kTimeoutSeconds = 10;

    explicit CPBEMSettingsDialog(CWnd* parent = nullptr);
    ~CPBEMSettingsDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void SelectTab(int tab);
    void FillEvents();
    void FillAllGames();
    static CString EventStateText(int state);

    bool m_bNotifySubmitted = false;
    bool m_bNotifyProcessed = false;
    CGeneralWindow m_wndFrame;
    CTabOutline m_TabOutline;
    CBCButton m_btnTabs[3];
    int m_anTabLeft[3] = {}, m_anTabRight[3] = {};
    CGeneralSubWindow2 m_Pages[3];
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
    std::unique_ptr<CEdit> m_editEmail, m_editMinutes;
    CBCButton m_btnNotifySubmitted, m_btnNotifyProcessed;
    CBCListDisplay m_lstEvents, m_lstGames;
    CBCStatic2 m_lblLoading, m_lblCouldNotConnect;
    CMaskedBitmap m_bmpDownload, m_bmpChecked, m_bmpUnchecked;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CBCStatic2& AddLabel(const CString& text, const CRect& rect, CWnd* parent);
    void MakeHead(CBCListDisplay& list, const wchar_t* const texts[3], const int ids[3], const int edges[4]);
    void ShowCheck(CBCButton& button, bool on);
    void ReadNotifications();
    // The shown world's game and seat, and the seat's tracked password.
    void GetSeat(std::string& game, int& player, std::string& password) const;
    bool IsPBEMGame() const;
    bool HoldsServerWorld() const;
    CWorldDesc* ShownWorld() const;
};
