// CChatWindow2: the chat panel of the lobbies and the game setup. A log of
// owner-drawn lines (at most 100, controls reused while their text stays
// the same) over a "Send To:" row and a "Message:" box. Mode 1 posts typed
// text to the Internet lobby, modes 2 and 3 send it as text messages on
// their own channel, and only lines of the panel's channel are shown.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <string>
#include <memory>

#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "toolkit/GeneralSubWindow.h"

class CBCButton;
class CBCStatic2;
class CEdit;
class CIntList;
class CMaskedBitmap;
class CQelInternetServer;

// One line of the log; the panel's list owns it and its control.
class CChatMessageObject {
public:
    CChatMessageObject(int kind, const CString& user, const CString& recipient, const CString& text);
    ~CChatMessageObject();
    CChatMessageObject(const CChatMessageObject&) = delete;
    CChatMessageObject& operator=(const CChatMessageObject&) = delete;

    int m_nKind;
    CString m_strUser;
    CString m_strRecipient;  // kind 20 only
    CString m_strText;
    int m_nHeight = 0;
    CString m_strRenderedText;  // emptied to force a new control
    int m_nRenderedWidth = -1;  // the content width the text was wrapped to
    int m_nGameId = 0;          // kinds 21 and 22: the host's target id or the game
    std::unique_ptr<CBCButton> m_pControl;
};

class CChatWindow2 : public CGeneralSubWindow, public CMessageManagerObserver {
public:
    enum { kModeInternet = 1, kModeLAN = 2, kModeGameSetup = 3 };
    static constexpr UINT kRecipientButton = 1002, kSpeakerButton = 1004, kTextBox = 8658,
                          kMicrophoneButton = 8118, kRedrawCommand = 8616, kFirstLineId = 11000,
                          kLastLineId = 12000;
    static constexpr int kMaxLines = 100;
    static constexpr int kMaxTextLength = 250;
    static constexpr UINT kPopupAnswer = 0x1F50;
    static constexpr int kRecipientNotify = 10;

    CChatWindow2();
    ~CChatWindow2() override;

    using CGeneralSubWindow::Create;
    BOOL Create(const CRect& rect, CWnd* parent) override;

    // Lines
    // Draws a line the caller has just appended to m_Lines.
    void AddChatEvent(CChatMessageObject* line);
    void AddLine(int kind, const CString& user, const CString& recipient, const CString& text, int gameId = 0);
    void AddChatMessage(const CString& user, const CString& recipient, const CString& text);
    void AddVoiceChatInitialized();
    void ShowTroubleshootingHelp();
    void ClearChat();
    void RedrawChat();
    CChatMessageObject* FindChatMessageByControlId(int id) const;
    // The text a line shows (before "&" is doubled for the control).
    CString LineText(const CChatMessageObject& line) const;

    // State
    void SetChatEnabled(bool enabled);
    void SetVoiceAvailable(bool available);
    void UpdateMicrophoneButton();
    virtual void ShowMicrophoneSpeaking();
    virtual void ShowMicrophoneSilent();
    virtual void ShowSpeakerActive();
    virtual void ShowSpeakerIdle();

    // The Internet lobby's events as lines (mode 1 only).
    void ProcessQelInternetMessages();

    // The text box's change: trims, and sends on a line break.
    void OnTextChanged();

    // CMessageManagerObserver
    void OnGameServerStarted() override;
    void OnConnectedToServer(int value) override;
    void OnSetupSignal9(int senderId) override;
    void OnSetupSignal10(int senderId) override;
    void OnSetupSignal11(int senderId) override;
    void OnSetupSignal12(int senderId) override;
    void OnTextMessage(CMessage_TextMessage* message) override;
    void OnCreatingGameSetup(CMessage2_CreatingGameSetup* message) override;
    void OnLoadingMultiplayerGame(CMessage2_LoadingMultiplayerGame* message) override;
    void OnEndedGameSetup(CMessage2_EndedGameSetup* message) override;

    // Settings (set by the owner before Create)
    bool m_bVoiceShown = true;
    int m_nMode = 0;

    // State
    bool m_bPromptCleared = false;
    bool m_bEnabled = false;
    bool m_bVoiceAvailable = false;
    bool m_bMicrophoneOn = false;
    bool m_bSpeaking = false;
    bool m_bRecipientRow = true;
    std::list<std::unique_ptr<CChatMessageObject>> m_Lines;  // oldest first
    int m_nNextLineId = kFirstLineId;
    int m_nContentWidth = 400;
    int m_nLogHeight = 400;
    int m_nNextLineY = 5;
    // Controls whose creation a redraw caused (the benchmark counts them).
    int m_nControlsCreated = 0;
    // The lobby client of mode 1 (the program's when null).
    CQelInternetServer* m_pLobby = nullptr;
    // The lobby's beeps (the sound manager's when empty).
    std::function<void(bool ascending)> m_fnBeep;
    void Beep(bool ascending);
    CQelInternetServer* Lobby() const;

    CGeneralSubWindow m_Log;
    std::unique_ptr<CBCButton> m_pRecipientButton, m_pMicrophoneButton, m_pSpeakerButton;
    std::unique_ptr<CBCStatic2> m_pSendToLabel, m_pMessageLabel, m_pPlaceholder, m_pSeparatorTop,
        m_pSeparatorBottom, m_pSeparatorVertical;
    std::unique_ptr<CEdit> m_pTextBox;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void RenderChatMessage(CChatMessageObject& line);
    void LayoutControls(int width, int height);
    bool IsLogAtEnd() const;
    void ApplyChatEnabledState();
    void OpenRecipientPopup();
    void OnRecipientChosen(int value, const CString& name);
    void OnMicrophoneButton();
    void SendTypedText(CString text);
    void FillRecipients(CIntList& ids) const;
    void RewriteNoteStamp(CString& text) const;
    void HandleConnectionRequest(const CString& data);
    void HandleLoadingGame(const CString& user, const CString& extra);
    CMaskedBitmap* Picture(const wchar_t* file, bool keyed);

    std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> m_Pictures;  // by file
    // While the lobby's events are read, lines are only appended; one redraw follows.
    bool m_bAppendOnly = false;
};

// The note stamp rewrite of the lobby dispatcher, alone (for tests and the
// dispatcher): the note with its "<s>...</s>" stamp made readable, or as it
// came when the stamp is of another length or off the calendar.
CString RewriteLobbyNoteStamp(const CString& note);
