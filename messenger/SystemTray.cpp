#include "messenger/SystemTray.h"

#include <systemd/sd-bus.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/TopLevelWindows.h"
#include "platform/gui/Wnd.h"

namespace {

CString IconPath(int iconId);

// No host: the window is the icon. Its title carries the count, and the
// desktop is asked to draw attention to it.
class CWindowTrayBackend : public ITrayBackend {
public:
    explicit CWindowTrayBackend(CWnd* window, CString* baseTitle) : m_pWindow(window), m_pBaseTitle(baseTitle) {}
    const char* Name() const override { return "window"; }
    bool HasHost() const override { return false; }
    void SetAlert(bool alert, int count) override {
        if (!m_pWindow || !m_pWindow->m_hWnd) return;
        CString title = *m_pBaseTitle;
        if (alert && count > 0) title = FormatString(L"(%d) ", count) + title;
        m_pWindow->SetWindowText(title);
        qel::gui::SetFrameUrgent(m_pWindow, alert);
        qel::gui::SetFrameIconFromPng(m_pWindow, IconPath(alert ? CSystemTray::kAlertIcon : CSystemTray::kNormalIcon));
    }
    void SetToolTip(const CString&) override {}

private:
    CWnd* m_pWindow;
    CString* m_pBaseTitle;
};

CString IconPath(int iconId) {
    return qel::JoinPath(qel::GetDataFolder(), FormatString(L"Icons/Messenger%d.png", iconId));
}

CString Cut(const CString& text, int limit) { return text.GetLength() > limit ? text.Left(limit) : text; }

}  // namespace

CDesktopNotifier::CDesktopNotifier() = default;

CDesktopNotifier::~CDesktopNotifier() {
    if (m_bus) sd_bus_flush_close_unref(static_cast<sd_bus*>(m_bus));
}

bool CDesktopNotifier::Show(const CString& title, const CString& text, int timeoutMs) {
    if (!m_bus) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_user(&bus) < 0) return false;
        m_bus = bus;
    }
    sd_bus* bus = static_cast<sd_bus*>(m_bus);
    sd_bus_message* request = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const std::string summary = qel::WideToUtf8(title.Str()), body = qel::WideToUtf8(text.Str());
    int r = sd_bus_message_new_method_call(bus, &request, "org.freedesktop.Notifications",
                                           "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    if (r >= 0) r = sd_bus_message_append(request, "susss", "QelMessenger", m_lastId, "dialog-information",
                                          summary.c_str(), body.c_str());
    if (r >= 0) r = sd_bus_message_append(request, "as", 0);
    if (r >= 0) r = sd_bus_message_append(request, "a{sv}", 0);
    if (r >= 0) r = sd_bus_message_append(request, "i", timeoutMs);
    // A desktop without the service answers at once; a stuck one is given up quickly.
    if (r >= 0) r = sd_bus_call(bus, request, 2 * 1000 * 1000, &error, &reply);
    uint32_t id = 0;
    if (r >= 0 && sd_bus_message_read(reply, "u", &id) >= 0) m_lastId = id;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    return r >= 0;
}

CSystemTray::CSystemTray() = default;
CSystemTray::~CSystemTray() = default;

bool CSystemTray::Create(CWnd* target, const CString& toolTip, int iconId, bool, const CString&, const CString&, int,
                         int balloonTimeoutSeconds) {
    m_pTarget = target;
    m_strToolTip = Cut(toolTip, 127);
    m_iIcon = iconId;
    m_iBalloonTimeoutMs = balloonTimeoutSeconds * 1000;
    if (target) m_strBaseTitle = target->WindowText();
    if (!m_backend) m_backend = std::make_unique<CWindowTrayBackend>(target, &m_strBaseTitle);
    m_backend->SetToolTip(m_strToolTip);
    return true;
}

void CSystemTray::SetBackend(std::unique_ptr<ITrayBackend> backend) { m_backend = std::move(backend); }

const char* CSystemTray::BackendName() const { return m_backend ? m_backend->Name() : "none"; }

bool CSystemTray::ChangeIcon(int iconId, int count) {
    if (iconId != kNormalIcon && iconId != kAlertIcon) return false;
    m_iIcon = iconId;
    m_iAlertCount = count;
    if (m_backend) m_backend->SetAlert(iconId == kAlertIcon, count);
    return true;
}

bool CSystemTray::ShowBalloon(const CString& text, const CString& title) {
    // Balloons last 2 seconds on the tray; a notification is read later, so
    // it keeps the icon's own time-out.
    return m_notifier.Show(Cut(title, kTitleLimit), Cut(text, kTextLimit), m_iBalloonTimeoutMs);
}

bool CSystemTray::SetDoubleClickCommand(int command) {
    m_iDoubleClickCommand = command;
    return true;
}

void CSystemTray::OnActivate() {
    if (m_pTarget && m_pTarget->m_hWnd && m_iDoubleClickCommand != 0)
        m_pTarget->PostMessage(WM_COMMAND, static_cast<WPARAM>(m_iDoubleClickCommand), 0);
}

void CSystemTray::AnimateIntoTray(CWnd* window) {
    if (!window) return;
    // Hidden only where a host can bring the window back; else iconified.
    if (m_backend && m_backend->HasHost()) window->ShowWindow(SW_HIDE);
    else window->ShowWindow(SW_MINIMIZE);
}

void CSystemTray::AnimateOutOfTray(CWnd* window) {
    if (!window) return;
    window->ShowWindow(SW_RESTORE);
    window->ShowWindow(SW_SHOW);
    window->BringWindowToTop();
}

void CSystemTray::Poll() {
    if (m_backend) m_backend->Poll();
}

