// CFindGamesDialog ("Find Games"): the games hosts announced to the lobby
// server, in three sections (in progress, being loaded, looking for players).
// Games being loaded or in progress are offered only to a player who holds a
// saved game of that very game. Connect hands the chosen host to the Internet
// lobby panel, which makes the connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

// One announced game.
class CInternetGameItem {
public:
    CString m_strHostName;      // the lobby user who announced it
    int32_t m_iHostUserId = 0;  // his public lobby id
    int m_iState = 0;           // 0 looking for players, 1 being loaded, 2 in progress
    int m_iPlayerNumber = 0;    // in progress: the local save's player; else 0
    CString m_strDescription;
    CString m_strFilenamePrefix;
    CString m_strUniqueFileId;
    CString m_strRakNetGUID;
    CString m_strIPAddress;
};

// What joining needs of the Internet lobby panel (the panel implements it).
class IInternetGameJoiner {
public:
    virtual ~IInternetGameJoiner() = default;
    virtual void JoinGame(int32_t hostUserId, const CString& hostName, const CString& guid, const CString& address) = 0;
    virtual void RejoinGame(int32_t hostUserId, const CString& hostName, int playerNumber, const CString& guid,
                            const CString& address, const CString& filenamePrefix) = 0;
};

// The local saved game of a game id: its player number, or nothing when none.
using SavedGameLookup = std::function<std::optional<int>(const CString& uniqueFileId)>;
// The games of a GetGames reply, in reply order: state 0 always, states 1 and 2
// only with a matching saved game, other states never. An unclosed "<d>" ends the list.
std::vector<std::unique_ptr<CInternetGameItem>> ParseInternetGames(const std::string& reply,
                                                                   const SavedGameLookup& lookup);
// The saved games of the user's folder as such a lookup (the first match in catalogue order).
SavedGameLookup MakeSavedGameLookup();

class CFindGamesDialog : public CCustomDialog {
public:
    static constexpr UINT kRefresh = 8267, kConnect = 8639, kFirstRow = 10000, kFillTimer = 10;
    static constexpr int kListWidth = 400;
    static constexpr int kTimeoutSeconds = 10;

    explicit CFindGamesDialog(CWnd* parent = nullptr);
    ~CFindGamesDialog() override;

    BOOL OnInitDialog() override;
    // Fetches the list and shows it.
    void FillGameList();
    // The headings and rows of m_Games, in their three sections.
    void BuildRows();
    void OnConnect();
    void OnButtonGroupClicked(UINT id) override;

    // Who joins the chosen game: the Internet lobby panel of the multiplayer screen unless set.
    IInternetGameJoiner* m_pJoiner = nullptr;
    // The saved games to match; the user's folder unless set.
    SavedGameLookup m_lookup;

    CGeneralWindow m_wndFrame;
    CMaskedBitmap m_bmpButton;
    CBCStatic2 m_lblLoading;
    CBCButton m_btnRefresh, m_btnConnect;
    std::vector<std::unique_ptr<CInternetGameItem>> m_Games;
    std::vector<std::unique_ptr<CWnd>> m_Rows;  // headings, "( none )" and game rows, in order
    CBCButton* m_pSelectedRow = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(uintptr_t id) override;

private:
    IInternetGameJoiner* Joiner() const;
    void ClearList();
};
