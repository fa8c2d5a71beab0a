// The tray icon docked in an X11 system tray (a panel owning the selection
// "_NET_SYSTEM_TRAY_S<screen>"). It runs on an X connection of its own, read
// by the loop's desktop poll, so the window layer's connection is untouched.
// The icon window is made anew for each tray: a panel that restarts announces
// itself with a MANAGER message and gets it docked again. A tray is watched
// all along, but the icon is docked only while this backend shows it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "messenger/SystemTray.h"
#include "messenger/TrayBackends.h"
#include "platform/TextCodec.h"

namespace {

constexpr long kRequestDock = 0;
constexpr int kIconSize = 22;
constexpr unsigned long kDoubleClickMs = 400;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Requests that may name a window that is already gone (a tray that quit):
// their errors are waited for here and dropped, never left to the default
// handler, which would end the program.
class CIgnoredXErrors {
public:
    explicit CIgnoredXErrors(Display* display) : m_display(display), m_before(XSetErrorHandler(&IgnoreXErrors)) {}
    ~CIgnoredXErrors() {
        XSync(m_display, False);
        XSetErrorHandler(m_before);
    }

private:
    Display* m_display;
    int (*m_before)(Display*, XErrorEvent*);
};

class CXEmbedBackend : public ITrayBackend {
public:
    CXEmbedBackend(Display* display, std::function<void()> activate)
        : m_display(display), m_activate(std::move(activate)) {
        const int screen = DefaultScreen(m_display);
        m_root = RootWindow(m_display, screen);
        m_selection = XInternAtom(m_display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
        m_opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
        m_manager = XInternAtom(m_display, "MANAGER", False);
        m_embedInfo = XInternAtom(m_display, "_XEMBED_INFO", False);
        m_trayVisual = XInternAtom(m_display, "_NET_SYSTEM_TRAY_VISUAL", False);
        // A tray that starts says so to the root window.
        XSelectInput(m_display, m_root, StructureNotifyMask);
        FindTray();
    }
    ~CXEmbedBackend() override {
        HideIcon();
        XCloseDisplay(m_display);
    }

    const char* Name() const override { return "xembed"; }
    bool HasHost() const override { return m_tray != None; }
    // Docked only while this backend shows the icon: a desktop with a
    // status-notifier host as well gets one icon, not two.
    void SetShown(bool shown) override {
        if (shown == m_shown) return;
        m_shown = shown;
        if (shown) ShowIcon();
        else HideIcon();
    }
    unsigned long IconWindowId() const override { return m_icon; }
    void SetAlert(bool alert, int) override {
        if (alert == m_alert) return;
        m_alert = alert;
        Draw();
    }
    void SetToolTip(const CString& text) override { m_tip = qel::WideToUtf8(text.Str()); }

    void Poll() override {
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            Handle(e);
        }
    }

private:
    void Handle(const XEvent& e) {
        switch (e.type) {
            case ClientMessage:
                if (e.xclient.window == m_root && e.xclient.message_type == m_manager &&
                    static_cast<Atom>(e.xclient.data.l[1]) == m_selection) {
                    HideIcon();
                    FindTray();
                    if (m_shown) ShowIcon();
                }
                break;
            case DestroyNotify:
                if (e.xdestroywindow.window == m_tray) {
                    HideIcon();
                    m_tray = None;
                } else if (e.xdestroywindow.window == m_icon) {
                    m_icon = 0;
                    HideIcon();
                }
                break;
            case ConfigureNotify:
                if (e.xconfigure.window == m_icon && (e.xconfigure.width != m_width || e.xconfigure.height != m_height)) {
                    m_width = e.xconfigure.width;
                    m_height = e.xconfigure.height;
                    Draw();
                }
                break;
            case Expose:
                if (e.xexpose.window == m_icon && e.xexpose.count == 0) Draw();
                else if (e.xexpose.window == m_tipWindow) DrawTip();
                break;
            case ButtonPress:
                if (e.xbutton.window == m_icon && e.xbutton.button == Button1) {
                    HideTip();
                    // The tray sends single presses: two close together are the double click.
                    if (m_lastPress != 0 && e.xbutton.time - m_lastPress <= kDoubleClickMs) {
                        m_lastPress = 0;
                        if (m_activate) m_activate();
                    } else {
                        m_lastPress = e.xbutton.time;
                    }
                }
                break;
            case EnterNotify:
                if (e.xcrossing.window == m_icon) ShowTip(e.xcrossing.x_root, e.xcrossing.y_root);
                break;
            case LeaveNotify:
                if (e.xcrossing.window == m_icon) HideTip();
                break;
            default: break;
        }
    }

    // The tray's visual when it offers one with alpha, for a see-through icon.
    bool TrayArgbVisual(XVisualInfo& out) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = false;
        if (XGetWindowProperty(m_display, m_tray, m_trayVisual, 0, 1, False, XA_VISUALID, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1 && format == 32) {
            XVisualInfo want{};
            want.visualid = static_cast<VisualID>(*reinterpret_cast<unsigned long*>(data));
            int n = 0;
            if (XVisualInfo* infos = XGetVisualInfo(m_display, VisualIDMask, &want, &n)) {
                if (n > 0 && infos[0].depth == 32) {
                    out = infos[0];
                    found = true;
                }
                XFree(infos);
            }
        }
        if (data) XFree(data);
        return found;
    }

    // The tray that owns the selection now, watched so that its end is seen.
    void FindTray() {
        XGrabServer(m_display);
        m_tray = XGetSelectionOwner(m_display, m_selection);
        if (m_tray != None) XSelectInput(m_display, m_tray, StructureNotifyMask);
        XUngrabServer(m_display);
        XFlush(m_display);
    }

    // A new icon window, asked to be docked in the tray.
    void ShowIcon() {
        if (m_tray == None || m_icon) return;
        CIgnoredXErrors guard(m_display);
        XVisualInfo argb{};
        m_argb = TrayArgbVisual(argb);
        XSetWindowAttributes a{};
        unsigned long mask = CWEventMask;
        a.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask | EnterWindowMask | LeaveWindowMask;
        Visual* visual = CopyFromParent;
        int depth = CopyFromParent;
        if (m_argb) {
            m_colormap = XCreateColormap(m_display, m_root, argb.visual, AllocNone);
            a.colormap = m_colormap;
            a.background_pixel = 0;
            a.border_pixel = 0;
            mask |= CWColormap | CWBackPixel | CWBorderPixel;
            visual = argb.visual;
            depth = 32;
        } else {
            a.background_pixmap = ParentRelative;
            mask |= CWBackPixmap;
        }
        m_width = m_height = kIconSize;
        m_icon = XCreateWindow(m_display, m_root, 0, 0, kIconSize, kIconSize, 0, depth, InputOutput, visual, mask, &a);
        m_depth = m_argb ? 32 : DefaultDepth(m_display, DefaultScreen(m_display));
        m_visual = m_argb ? argb.visual : DefaultVisual(m_display, DefaultScreen(m_display));
        XStoreName(m_display, m_icon, "QelMessenger");
        XClassHint hint{const_cast<char*>("QelMessenger"), const_cast<char*>("QelMessengerTray")};
        XSetClassHint(m_display, m_icon, &hint);
        // Without a size, some trays give the icon one pixel.
        XSizeHints size{};
        size.flags = PMinSize | PBaseSize;
        size.min_width = size.base_width = kIconSize;
        size.min_height = size.base_height = kIconSize;
        XSetWMNormalHints(m_display, m_icon, &size);
        const long info[2] = {0, 1};  // version 0, mapped
        XChangeProperty(m_display, m_icon, m_embedInfo, m_embedInfo, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(info), 2);
        XEvent dock{};
        dock.xclient.type = ClientMessage;
        dock.xclient.window = m_tray;
        dock.xclient.message_type = m_opcode;
        dock.xclient.format = 32;
        dock.xclient.data.l[0] = CurrentTime;
        dock.xclient.data.l[1] = kRequestDock;
        dock.xclient.data.l[2] = static_cast<long>(m_icon);
        XSendEvent(m_display, m_tray, False, NoEventMask, &dock);
    }

    void HideIcon() {
        HideTip();
        if (m_tipWindow) XDestroyWindow(m_display, m_tipWindow), m_tipWindow = 0;
        if (m_icon) {
            CIgnoredXErrors guard(m_display);
            XDestroyWindow(m_display, m_icon);
        }
        if (m_colormap) XFreeColormap(m_display, m_colormap);
        m_icon = 0;
        m_colormap = 0;
        m_lastPress = 0;
        XFlush(m_display);
    }

    void Draw() {
        if (!m_icon || m_width <= 0 || m_height <= 0) return;
        CIgnoredXErrors guard(m_display);
        const int size = std::min(m_width, m_height);
        const qel::messenger::TrayIconImage image =
            qel::messenger::LoadTrayIcon(m_alert ? CSystemTray::kAlertIcon : CSystemTray::kNormalIcon, size);
        XClearWindow(m_display, m_icon);
        if (image.pixels.empty()) return;
        std::vector<uint32_t> pixels = image.pixels;
        if (!m_argb) {
            // No alpha on this visual: the picture over a light panel grey.
            for (uint32_t& p : pixels) {
                const uint32_t a = p >> 24, back = 0xD6 * (255 - a) / 255;
                p = 0xFF000000u | ((p >> 16 & 0xFF) + back) << 16 | ((p >> 8 & 0xFF) + back) << 8 | ((p & 0xFF) + back);
            }
        }
        XImage* ximage = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0,
                                      reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(size),
                                      static_cast<unsigned>(size), 32, size * 4);
        if (!ximage) return;
        GC gc = XCreateGC(m_display, m_icon, 0, nullptr);
        XPutImage(m_display, m_icon, gc, ximage, 0, 0, (m_width - size) / 2, (m_height - size) / 2,
                  static_cast<unsigned>(size), static_cast<unsigned>(size));
        XFreeGC(m_display, gc);
        ximage->data = nullptr;  // the vector owns the pixels
        XDestroyImage(ximage);
        XFlush(m_display);
    }

    // The tooltip: a small window of its own under the pointer.
    void ShowTip(int x, int y) {
        if (m_tip.empty()) return;
        CIgnoredXErrors guard(m_display);
        if (!m_tipWindow) {
            XSetWindowAttributes a{};
            a.override_redirect = True;
            a.background_pixel = 0xFFFFE1;
            a.border_pixel = 0;
            a.event_mask = ExposureMask;
            m_tipWindow = XCreateWindow(m_display, m_root, 0, 0, 1, 1, 1, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &a);
        }
        const int width = static_cast<int>(m_tip.size()) * 6 + 10;
        XMoveResizeWindow(m_display, m_tipWindow, x + 8, y + 16, static_cast<unsigned>(width), 18);
        XMapRaised(m_display, m_tipWindow);
        XFlush(m_display);
    }
    void DrawTip() {
        if (!m_tipWindow) return;
        CIgnoredXErrors guard(m_display);
        GC gc = XCreateGC(m_display, m_tipWindow, 0, nullptr);
        XSetForeground(m_display, gc, 0);
        XDrawString(m_display, m_tipWindow, gc, 5, 13, m_tip.c_str(), static_cast<int>(m_tip.size()));
        XFreeGC(m_display, gc);
    }
    void HideTip() {
        if (m_tipWindow) XUnmapWindow(m_display, m_tipWindow);
    }

    Display* m_display;
    std::function<void()> m_activate;
    Window m_root = 0;
    Window m_tray = None;
    Window m_icon = 0;
    Window m_tipWindow = 0;
    Colormap m_colormap = 0;
    Visual* m_visual = nullptr;
    int m_depth = 24;
    bool m_argb = false;
    Atom m_selection = None, m_opcode = None, m_manager = None, m_embedInfo = None, m_trayVisual = None;
    int m_width = 0, m_height = 0;
    Time m_lastPress = 0;
    bool m_alert = false;
    bool m_shown = false;
    std::string m_tip;
};

}  // namespace

std::unique_ptr<ITrayBackend> qel::messenger::CreateXEmbedBackend(std::function<void()> activate) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::make_unique<CXEmbedBackend>(display, std::move(activate));
}
