// CSystemTray: the messenger's place in the notification area. The desktop
// decides how: a backend is chosen at start (a status-notifier host, else the
// X11 system tray, else the plain window) and chosen again when a host comes
// or goes. Balloons are desktop notifications.
//
// Without a host the window itself carries the news: hiding iconifies it, the
// alert icon puts "(N) " before its title and asks for attention. A host that
// goes away while the window is hidden gives it back, iconified.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"

class CWnd;

// One way of showing the icon.
class ITrayBackend {
public:
    virtual ~ITrayBackend() = default;
    virtual const char* Name() const = 0;
    // True while a host shows the icon, so a hidden window can come back.
    virtual bool HasHost() const = 0;
    virtual void SetAlert(bool alert, int count) = 0;
    virtual void SetToolTip(const CString& text) = 0;
    // Takes host events (activation) and notices a host coming or going.
    virtual void Poll() {}
    // Whether this backend is the one showing the icon now.
    virtual void SetShown(bool) {}
    // The icon's own X11 window, where it has one (for tests).
    virtual unsigned long IconWindowId() const { return 0; }
};

// Desktop notifications ("org.freedesktop.Notifications"): each balloon
// replaces the last one. Quiet when no notification service answers.
class CDesktopNotifier {
public:
    CDesktopNotifier();
    ~CDesktopNotifier();
    CDesktopNotifier(const CDesktopNotifier&) = delete;
    CDesktopNotifier& operator=(const CDesktopNotifier&) = delete;
    bool Show(const CString& title, const CString& text, int timeoutMs);

private:
    void* m_bus = nullptr;  // sd_bus*
    uint32_t m_lastId = 0;
};

class CSystemTray {
public:
    static constexpr int kNormalIcon = 128;
    static constexpr int kAlertIcon = 134;
    static constexpr int kTitleLimit = 63;
    static constexpr int kTextLimit = 255;

    CSystemTray();
    ~CSystemTray();
    CSystemTray(const CSystemTray&) = delete;
    CSystemTray& operator=(const CSystemTray&) = delete;

    // Shows the icon for the window; false only when nothing at all can show
    // it (the window backend always can).
    bool Create(CWnd* target, const CString& toolTip, int iconId, bool hidden, const CString& balloonText,
                const CString& balloonTitle, int balloonIcon, int balloonTimeoutSeconds);
    // 128 normal, 134 alert; `count` games with new events go into the plain window's title.
    bool ChangeIcon(int iconId, int count = 0);
    int CurrentIcon() const { return m_iIcon; }
    // A notification with the title (63 characters) and text (255).
    bool ShowBalloon(const CString& text, const CString& title);
    // The command a double click (or a host's activation) posts to the window.
    bool SetDoubleClickCommand(int command);
    int GetDoubleClickCommand() const { return m_iDoubleClickCommand; }
    // A double click on the icon: the recorded command goes to the window.
    void OnActivate();
    // Hide to the tray and back. The caption's fly-to-tray animation has no
    // counterpart on this desktop and is left out.
    void AnimateIntoTray(CWnd* window);
    void AnimateOutOfTray(CWnd* window);
    // Reads the hosts' connections and shows the icon through the first
    // backend with a host; the loop runs it (it is the desktop poll).
    void Poll();
    // "sni", "xembed" or "window": the backend that shows the icon now.
    const char* BackendName() const;
    ITrayBackend* ActiveBackend() const { return m_pActive; }
    // Tests put their own host backend first.
    void SetBackend(std::unique_ptr<ITrayBackend> backend);

private:
    void ChooseBackend();

    std::vector<std::unique_ptr<ITrayBackend>> m_hosts;  // in order of preference
    std::unique_ptr<ITrayBackend> m_window;               // the plain window: always there
    ITrayBackend* m_pActive = nullptr;
    CDesktopNotifier m_notifier;
    CWnd* m_pTarget = nullptr;
    CString m_strToolTip;
    CString m_strBaseTitle;  // the window's title without the "(N) " prefix
    int m_iIcon = kNormalIcon;
    int m_iAlertCount = 0;
    int m_iDoubleClickCommand = 0;
    int m_iBalloonTimeoutMs = 20000;
    bool m_bPolling = false;
};

