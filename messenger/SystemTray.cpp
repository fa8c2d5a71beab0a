/*
 * Shows the messenger's icon through one backend at a time and moves it when a host appears or
 * disappears. Create sets up the window and host backends, lets ChooseBackend pick one and
 * registers Poll as the desktop poll. Each Poll lets the hosts read their events, which may end in
 * OnActivate, and then chooses again. CSystemTray keeps the icon id and alert count itself, so a
 * window backend that takes over can be brought up to date. Balloons go a separate way, over
 * D-Bus, whichever backend is active.
 */
#include "messenger/SystemTray.h"

#include <cairo.h>
#include <systemd/sd-bus.h>

#include <cstring>

#include "messenger/TrayBackends.h"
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
    // False here makes AnimateIntoTray iconify the window instead of hiding it.
    bool HasHost() const override { return false; }
    void SetAlert(bool alert, int count) override {
        if (!m_pWindow || !m_pWindow->m_hWnd) return;
        // Built from the base title each time, so prefixes do not pile up: "Chat" with 3 gives
        // "(3) Chat", then 5 gives "(5) Chat", and a cleared alert gives "Chat" again.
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

qel::messenger::TrayIconImage qel::messenger::LoadTrayIcon(int iconId, int size) {
    TrayIconImage image;
    // For a missing or broken file cairo returns an error surface, not null, so the status is
    // tested and the destroy at the end is valid either way.
    cairo_surface_t* png = cairo_image_surface_create_from_png(qel::NativePath(IconPath(iconId)).c_str());
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS && size > 0 && cairo_image_surface_get_width(png) > 0 &&
        cairo_image_surface_get_height(png) > 0) {
        cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(scaled);
        // Width and height scale separately to fill the square: a 44 by 88 picture at size 22 gets
        // the factors 0.5 and 0.25.
        cairo_scale(cr, static_cast<double>(size) / cairo_image_surface_get_width(png),
                    static_cast<double>(size) / cairo_image_surface_get_height(png));
        cairo_set_source_surface(cr, png, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(scaled);
        const unsigned char* data = cairo_image_surface_get_data(scaled);
        const int stride = cairo_image_surface_get_stride(scaled);
        image.width = image.height = size;
        image.pixels.resize(static_cast<size_t>(size) * size);
        // Rows are copied one by one because cairo's stride is in bytes and may exceed size * 4,
        // while the pixel vector has no padding.
        for (int y = 0; y < size; ++y)
            std::memcpy(&image.pixels[static_cast<size_t>(y) * size], data + static_cast<size_t>(y) * stride,
                        static_cast<size_t>(size) * 4);
        cairo_surface_destroy(scaled);
    }
    cairo_surface_destroy(png);
    return image;
}

CDesktopNotifier::CDesktopNotifier() = default;

CDesktopNotifier::~CDesktopNotifier() {
    if (m_bus) sd_bus_flush_close_unref(static_cast<sd_bus*>(m_bus));
}

bool CDesktopNotifier::Show(const CString& title, const CString& text, int timeoutMs) {
    // The bus is opened on first use and then kept; a failed open leaves m_bus null, so the next
    // balloon tries again.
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
    // m_lastId names the notification to replace: 0 asks for a new one, later it is the last id
    // returned. Each step runs only while r is non-negative, so the first failure falls through to
    // the clean-up.
    if (r >= 0) r = sd_bus_message_append(request, "susss", "QelMessenger", m_lastId, "dialog-information",
                                          summary.c_str(), body.c_str());
    if (r >= 0) r = sd_bus_message_append(request, "as", 0);
    if (r >= 0) r = sd_bus_message_append(request, "a{sv}", 0);
    if (r >= 0) r = sd_bus_message_append(request, "i", timeoutMs);
    // A desktop without the service answers at once; a stuck one is given up quickly.
    if (r >= 0) r = sd_bus_call(bus, request, 2 * 1000 * 1000, &error, &reply);
    uint32_t id = 0;
    // An unreadable reply keeps the old id and still counts as shown, since r is not changed.
    if (r >= 0 && sd_bus_message_read(reply, "u", &id) >= 0) m_lastId = id;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(request);
    return r >= 0;
}

CSystemTray::CSystemTray() = default;

CSystemTray::~CSystemTray() {
    // The poll's lambda captures this, so it must be withdrawn before the object goes. Without
    // m_window, Create has not registered one.
    if (m_window) qel::gui::SetDesktopPoll(nullptr);
}

bool CSystemTray::Create(CWnd* target, const CString& toolTip, int iconId, bool, const CString&, const CString&, int,
                         int balloonTimeoutSeconds) {
    m_pTarget = target;
    m_strToolTip = Cut(toolTip, 127);
    m_iIcon = iconId;
    m_iBalloonTimeoutMs = balloonTimeoutSeconds * 1000;
    if (target) m_strBaseTitle = target->WindowText();
    m_window = std::make_unique<CWindowTrayBackend>(target, &m_strBaseTitle);
    // Hosts in order of preference; each one watches for its host to come.
    if (m_hosts.empty()) {
        // Reached only while the list is empty: a host supplied earlier through SetBackend
        // suppresses both of these.
        if (auto sni = qel::messenger::CreateStatusNotifierBackend([this] { OnActivate(); }))
            m_hosts.push_back(std::move(sni));
        if (auto xembed = qel::messenger::CreateXEmbedBackend([this] { OnActivate(); }))
            m_hosts.push_back(std::move(xembed));
    }
    for (auto& host : m_hosts) {
        host->SetToolTip(m_strToolTip);
        host->SetAlert(m_iIcon == kAlertIcon, m_iAlertCount);
    }
    // A second Create has just replaced the old m_window, so the pointer is dropped before
    // ChooseBackend compares it. Null also forces a fresh choice and keeps the start from
    // iconifying a hidden window.
    m_pActive = nullptr;
    ChooseBackend();
    qel::gui::SetDesktopPoll([this] { Poll(); });
    return true;
}

void CSystemTray::SetBackend(std::unique_ptr<ITrayBackend> backend) {
    m_hosts.insert(m_hosts.begin(), std::move(backend));
    if (m_window) ChooseBackend();
}

const char* CSystemTray::BackendName() const { return m_pActive ? m_pActive->Name() : "none"; }

void CSystemTray::ChooseBackend() {
    ITrayBackend* next = m_window.get();
    for (auto& host : m_hosts)
        if (host->HasHost()) {
            next = host.get();
            break;
        }
    // Poll comes here on each turn, so an unchanged choice must leave the title and the window
    // state alone.
    if (next == m_pActive) return;
    ITrayBackend* was = m_pActive;
    m_pActive = next;
    for (auto& host : m_hosts) host->SetShown(host.get() == next);
    // The title's count belongs to the plain window only.
    if (was == m_window.get()) m_window->SetAlert(false, 0);
    if (next != m_window.get()) return;
    // ChangeIcon updates the window backend only while it is active, so the current state is
    // handed over now.
    m_window->SetAlert(m_iIcon == kAlertIcon, m_iAlertCount);
    // Nothing can bring a hidden window back now: it returns, iconified.
    if (was && m_pTarget && m_pTarget->m_hWnd && !m_pTarget->IsWindowVisible()) m_pTarget->ShowWindow(SW_MINIMIZE);
}

bool CSystemTray::ChangeIcon(int iconId, int count) {
    if (iconId != kNormalIcon && iconId != kAlertIcon) return false;
    m_iIcon = iconId;
    // The count is kept only with the alert icon: (134, 3) stores 3, but (128, 3) stores 0.
    m_iAlertCount = iconId == kAlertIcon ? count : 0;
    const bool alert = iconId == kAlertIcon;
    for (auto& host : m_hosts) host->SetAlert(alert, m_iAlertCount);
    if (m_window && m_pActive == m_window.get()) m_window->SetAlert(alert, m_iAlertCount);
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
    if (m_pActive && m_pActive->HasHost()) window->ShowWindow(SW_HIDE);
    else window->ShowWindow(SW_MINIMIZE);
}

void CSystemTray::AnimateOutOfTray(CWnd* window) {
    if (!window) return;
    window->ShowWindow(SW_RESTORE);
    window->ShowWindow(SW_SHOW);
    window->BringWindowToTop();
}

void CSystemTray::Poll() {
    // m_bPolling turns a nested call into a no-op, should a host's callback run the poll again.
    if (m_bPolling || !m_window) return;
    m_bPolling = true;
    // Hosts not shown are polled too; otherwise a preferred one could not notice its tray
    // arriving.
    for (auto& host : m_hosts) host->Poll();
    ChooseBackend();
    m_bPolling = false;
}
