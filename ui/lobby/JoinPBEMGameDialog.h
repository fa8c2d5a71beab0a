// CJoinPBEMGameDialog: "New Game (Join)". The player types the play-by-email
// key the game's creator gave him; OK trades the key's password for a fresh
// one only this machine knows, tracks the seat for the messenger, downloads
// the seat's saved game and hands the seat's key back to the opener.
#pragma once

#include <memory>
#include <string>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;

class CJoinPBEMGameDialog : public CCustomDialog {
public:
    static constexpr UINT kKeyEdit = 8263;
    // Connect and total time-outs of both requests: a dead server ends in a box, not a hang.
    static constexpr int kTimeoutSeconds = 10;

    // A typed key taken apart.
    struct SKey {
        CString m_strPlayerKey;  // "TheGame-Feb2-P02"
        CString m_strPassword;   // everything after the first ":"
        CString m_strGameName;   // "TheGame-Feb2"
        int m_nPlayer = 0;       // 1 to 10
    };

    explicit CJoinPBEMGameDialog(CWnd* parent = nullptr);
    ~CJoinPBEMGameDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Key checks
    // False unless the key is letters, digits and "-", then "-P01" to "-P10",
    // ":" and a password, so the files named after it stay in their folders.
    static bool SplitKey(const CString& typed, SKey& key);
    // A compact version ("010200123") as the program shows versions ("1.02.123");
    // parts a short text lacks read as 0; a text that is not digits stays as it is.
    static CString CompactVersionText(const std::string& digits);
    // Eight decimal digits from the system's random source.
    static CString MakeNewPassword();

    CString m_strJoinedKey;  // the seat's key after a successful join; empty until then
    CGeneralWindow m_wndFrame;
    CBCStatic2 m_lblHelp, m_lblKey;
    std::unique_ptr<CEdit> m_editKey;

private:
    // Downloads the seat's game after the join; false (dialog stays open) on a failure already shown.
    bool DownloadGame(const SKey& key, const CString& newPassword);
};
