// CInstantMessengerWindow: the game screen's instant-message bar. A
// microphone (click, or the push-to-talk key), the recipient (everyone, a
// chat group or one player), "Write IM" (a one-line popup whose text goes out
// on channel 4), the voice settings and "IM Log".
//
// CInstantMessengerLogDialog: the player world's message lines, newest 401,
// oldest first; a line with a mail attached opens it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/MessageManagerObserver.h"
#include "platform/String.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CBCButton;
class IInstantMessengerBar;
class CBCStatic2;
class CInstantMessageLine;
class CMaskedBitmap;
class CWorldDescPlayer;

// What the bar opens from the diplomacy windows, which sit above this
// library; the program installs them. Unset ones do nothing.
struct SInstantMessengerHooks {
    std::function<void(CWnd* parent)> editChatGroups;                  // the chat-group dialog
    std::function<void(CWnd* parent, const CInstantMessageLine& line)> openMail;  // a line's mail
};
void SetInstantMessengerHooks(SInstantMessengerHooks hooks);
const SInstantMessengerHooks& GetInstantMessengerHooks();

// The game screen's bar maker (installed with SetInstantMessengerBarMaker).
std::unique_ptr<IInstantMessengerBar> MakeInstantMessengerBar(CWnd* parent, const CRect& rect);

class CInstantMessengerWindow : public CGeneralWindow, public CMessageManagerObserver {
public:
    static constexpr UINT kMicrophone = 8118, kRecipient = 1002, kSpeaker = 1004, kWrite = 8206, kLog = 8207,
                          kEditGroups = 8125, kPopupAnswer = 0x1F50;
    static constexpr int kMaxTextLength = 250;
    static constexpr int kChannel = 4;

    // Registers with the message manager; the destructor leaves it.
    CInstantMessengerWindow();
    ~CInstantMessengerWindow() override;

    using CGeneralWindow::Create;
    // rect: left, top, right, bottom in the parent.
    BOOL Create(const CRect& rect, CWnd* parent) override;

    // Voice
    // The game screen's push-to-talk key, every frame.
    void SetPushToTalk(bool held);
    bool IsMicrophoneOn() const { return m_bPushToTalk || m_bMicrophoneToggledOn; }
    void UpdateMicrophoneButton();
    void OnMicrophoneButton();
    void OnLocalVoiceStart(CMessage2* message) override;
    void OnLocalVoiceStop(CMessage2* message) override;

    // Recipients and sending
    // Opens nothing unless a human player is reachable over the network.
    void OpenRecipientPopup();
    // value 0 everyone, -1 edit groups, -2 the group named by extra, else a target id.
    void OnRecipientChosen(int value, const CString& text, const CString& extra);
    void OpenWritePopup();
    // Sends the text to the chosen recipients and the own target; nothing when empty.
    void SendInstantMessage(const CString& text);
    // 3 everyone, 2 a chat group, 1 one player.
    int GetRecipientKind() const { return m_nRecipientKind; }

    // Dialogs
    void OpenVoiceSettings();
    void OpenLog();

    // State
    bool m_bPushToTalk = false;
    bool m_bMicrophoneToggledOn = false;
    bool m_bSpeaking = false;
    bool m_bVoiceAvailable = false;
    int m_nRecipientKind = 3;

    std::unique_ptr<CBCButton> m_pMicrophone, m_pRecipient, m_pSpeaker, m_pWrite, m_pLogButton;
    std::unique_ptr<CBCStatic2> m_pLineVertical, m_pLineHorizontal;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CMaskedBitmap* Picture(const CString& file);
    std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> m_Pictures;
};

class CInstantMessengerLogDialog : public CCustomDialog {
public:
    static constexpr int kFirstLineId = 10000, kLastLineId = 20000;
    static constexpr int kShownLines = 401;
    static constexpr int kTextWidth = 270;

    // The world whose lines are shown: the game screen's when it is a player world.
    explicit CInstantMessengerLogDialog(CWnd* parent = nullptr);
    ~CInstantMessengerLogDialog() override;
    BOOL OnInitDialog() override;
    void OnButtonGroupClicked(UINT id) override;

    // Builds the line controls (OnInitDialog does it; the benchmark calls it alone).
    void BuildLines();

    int m_nX = 0, m_nY = 0;
    CWorldDescPlayer* m_pWorld = nullptr;
    CGeneralWindow m_wndContent;
    struct SLineControl {
        std::unique_ptr<CBCButton> m_pControl;
        const CInstantMessageLine* m_pLine = nullptr;  // clickable lines only
    };
    std::vector<SLineControl> m_Lines;
    int m_nNextLineId = kFirstLineId;
    int m_nContentHeight = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CMaskedBitmap* Picture(const CString& file);
    std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> m_Pictures;
};
