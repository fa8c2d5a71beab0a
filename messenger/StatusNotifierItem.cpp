// The tray icon as a StatusNotifierItem: an object on the session bus that a
// panel's host shows. The item registers with the watcher
// ("org.kde.StatusNotifierWatcher") and again whenever a new watcher takes
// the name, which is how a restarted panel announces itself. Every call to
// the watcher is asynchronous: the window never waits for the bus.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "messenger/SystemTray.h"
#include "messenger/TrayBackends.h"
#include "platform/TextCodec.h"

namespace {

// Publishes an object on the user's bus whose properties a panel reads on demand, and reports
// whether a watcher has accepted it. The setters store their value first and emit a signal second,
// so a host that reads back in response gets the new state. Incoming traffic moves only through
// Poll: the registration reply, watcher changes, property reads and clicks are dispatched there,
// on the thread that calls it. Start must succeed before the backend is used, and losing the bus
// is final for that backend.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

std::atomic<int> g_itemCount{0};

class CStatusNotifierBackend : public ITrayBackend {
public:
    CStatusNotifierBackend(sd_bus* bus, std::function<void()> activate) : m_bus(bus), m_activate(std::move(activate)) {}
    // The slots go first: releasing them withdraws the callbacks that hold this object's pointer.
    // The bus goes last, after its queued messages are written out. A slot that was never filled
    // is null, which the unref accepts.
    ~CStatusNotifierBackend() override {
        sd_bus_slot_unref(m_registerCall);
        sd_bus_slot_unref(m_ownerMatch);
        sd_bus_slot_unref(m_object);
        sd_bus_flush_close_unref(m_bus);
    }

    // The object is added before the name is requested and the item registered, so a host that
    // reacts at once finds it answering. On failure the slots already taken stay in their fields
    // for the destructor.
    bool Start() {
        // The process id separates processes and the counter separates icons within one: process
        // 4321 gets "org.kde.StatusNotifierItem-4321-1" for its first icon and "-2" for the next.
        m_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++g_itemCount);
        if (sd_bus_add_object_vtable(m_bus, &m_object, kItemPath, kItemInterface, kVtable, this) < 0) return false;
        // With flags 0 the request does not queue, so a name that is already owned counts as
        // failure.
        if (sd_bus_request_name(m_bus, m_name.c_str(), 0) < 0) return false;
        // A watcher that comes (a panel started or restarted) is told again.
        const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop."
                                              "DBus',member='NameOwnerChanged',arg0='") + kWatcher + "'";
        // In place before Register, so a watcher that appears just after a failed registration
        // still triggers another one.
        if (sd_bus_add_match(m_bus, &m_ownerMatch, match.c_str(), &OnOwnerChanged, this) < 0) return false;
        Register();
        return true;
    }

    const char* Name() const override { return "sni"; }
    // Stays false after Start until a Poll has dispatched the watcher's reply.
    bool HasHost() const override { return m_registered && !m_lost; }
    // The icon id is not needed: both pictures are published permanently, and the status tells the
    // host which one to show.
    void SetAlert(bool alert, int) override {
        if (alert == m_alert) return;
        m_alert = alert;
        if (!m_lost) sd_bus_emit_signal(m_bus, kItemPath, kItemInterface, "NewStatus", "s", Status());
    }
    // One string serves as both Title and ToolTip, hence two signals. They carry no text; the host
    // fetches it through GetProperty.
    void SetToolTip(const CString& text) override {
        const std::string title = qel::WideToUtf8(text.Str());
        if (title == m_title) return;
        m_title = title;
        if (m_lost) return;
        sd_bus_emit_signal(m_bus, kItemPath, kItemInterface, "NewTitle", "");
        sd_bus_emit_signal(m_bus, kItemPath, kItemInterface, "NewToolTip", "");
    }
    void Poll() override {
        if (m_lost) return;
        // Each call handles at most one message and never blocks. The cap keeps a busy bus from
        // holding the caller; whatever remains waits for the next Poll.
        for (int i = 0; i < 64; ++i) {
            const int r = sd_bus_process(m_bus, nullptr);
            if (r < 0) {
                // The bus went away: so did every host on it.
                m_lost = true;
                m_registered = false;
                return;
            }
            if (r == 0) break;
        }
    }

private:
    const char* Status() const { return m_alert ? "NeedsAttention" : "Active"; }

    void Register() {
        // Dropping the slot cancels a call still in flight, so a late reply from an earlier
        // watcher cannot overwrite m_registered. The unref returns null, which clears the field.
        m_registerCall = sd_bus_slot_unref(m_registerCall);
        sd_bus_call_method_async(m_bus, &m_registerCall, kWatcher, "/StatusNotifierWatcher", kWatcher,
                                 "RegisterStatusNotifierItem", &OnRegistered, this, "s", m_name.c_str());
    }

    static int OnRegistered(sd_bus_message* reply, void* self, sd_bus_error*) {
        auto* me = static_cast<CStatusNotifierBackend*>(self);
        // A null error name matches any error, including the bus's own reply that nobody owns the
        // watcher name.
        me->m_registered = !sd_bus_message_is_method_error(reply, nullptr);
        me->m_registerCall = sd_bus_slot_unref(me->m_registerCall);
        return 0;
    }

    static int OnOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
        auto* me = static_cast<CStatusNotifierBackend*>(self);
        const char *name = nullptr, *before = nullptr, *after = nullptr;
        if (sd_bus_message_read(message, "sss", &name, &before, &after) < 0) return 0;
        // An empty new owner means the name was given up. A panel that quits gives before ":1.40"
        // and after "", so the host is gone; its successor gives before "" and after ":1.55", so
        // the item registers again.
        if (after && *after) me->Register();
        else me->m_registered = false;
        return 0;
    }

    // The action runs inside Poll, and the panel gets its reply only once it has returned.
    static int OnActivate(sd_bus_message* call, void* self, sd_bus_error*) {
        auto* me = static_cast<CStatusNotifierBackend*>(self);
        if (me->m_activate) me->m_activate();
        return sd_bus_reply_method_return(call, "");
    }
    // Answers with an empty success, so a host that sends these gestures does not see an error.
    static int OnIgnored(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }

    // ARGB32 images in network byte order, unpremultiplied, in three sizes.
    static int AppendPixmaps(sd_bus_message* reply, int iconId) {
        int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
        for (int size : {22, 32, 48}) {
            if (r < 0) break;
            const qel::messenger::TrayIconImage image = qel::messenger::LoadTrayIcon(iconId, size);
            // A size that yields no pixels is left out; if none loads, the host receives a valid
            // empty array.
            if (image.pixels.empty()) continue;
            std::string bytes;
            bytes.reserve(image.pixels.size() * 4);
            for (uint32_t p : image.pixels) {
                const uint32_t a = p >> 24;
                // Undoes the premultiplication: alpha 128 with channel 64 gives 64 * 255 / 128 =
                // 127. Zero alpha is caught before the division, and the minimum holds a channel
                // larger than its alpha to 255.
                auto channel = [a](uint32_t c) { return static_cast<char>(a == 0 ? 0 : std::min<uint32_t>(255, c * 255 / a)); };
                // Written byte by byte as A, R, G, B, so the result does not depend on the
                // machine's byte order.
                bytes += static_cast<char>(a);
                bytes += channel(p >> 16 & 0xFF);
                bytes += channel(p >> 8 & 0xFF);
                bytes += channel(p & 0xFF);
            }
            // After the first failure the remaining steps are skipped and the loop ends, so the
            // error reaches sd-bus as the return value.
            r = sd_bus_message_open_container(reply, 'r', "iiay");
            if (r >= 0) r = sd_bus_message_append(reply, "ii", image.width, image.height);
            if (r >= 0) r = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size());
            if (r >= 0) r = sd_bus_message_close_container(reply);
        }
        if (r >= 0) r = sd_bus_message_close_container(reply);
        return r;
    }

    static int GetProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                           sd_bus_error*) {
        auto* me = static_cast<CStatusNotifierBackend*>(self);
        // One getter serves the whole table. The type appended in each branch must match the
        // signature in kVtable, or the read fails.
        const std::string p = property;
        if (p == "Category") return sd_bus_message_append(reply, "s", "Communications");
        if (p == "Id") return sd_bus_message_append(reply, "s", "QelMessenger");
        if (p == "Title") return sd_bus_message_append(reply, "s", me->m_title.c_str());
        if (p == "Status") return sd_bus_message_append(reply, "s", me->Status());
        if (p == "WindowId") return sd_bus_message_append(reply, "i", 0);
        if (p == "ItemIsMenu") return sd_bus_message_append(reply, "b", 0);
        if (p == "IconPixmap") return AppendPixmaps(reply, CSystemTray::kNormalIcon);
        if (p == "AttentionIconPixmap") return AppendPixmaps(reply, CSystemTray::kAlertIcon);
        if (p == "ToolTip") {
            int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
            if (r >= 0) r = sd_bus_message_append(reply, "s", "");
            // The 0 is the element count: an empty picture array, with no further arguments.
            if (r >= 0) r = sd_bus_message_append(reply, "a(iiay)", 0);
            if (r >= 0) r = sd_bus_message_append(reply, "ss", me->m_title.c_str(), "");
            if (r >= 0) r = sd_bus_message_close_container(reply);
            return r;
        }
        // Also catches any property without a branch above, so a new one that is not a string
        // needs its own.
        return sd_bus_message_append(reply, "s", "");  // the icon names: pictures come as pixmaps
    }

    static const sd_bus_vtable kVtable[];

    // Owned: closed by the destructor.
    sd_bus* m_bus;
    std::function<void()> m_activate;
    sd_bus_slot* m_object = nullptr;
    sd_bus_slot* m_ownerMatch = nullptr;
    sd_bus_slot* m_registerCall = nullptr;
    std::string m_name;
    std::string m_title;
    bool m_alert = false;
    bool m_registered = false;
    bool m_lost = false;
};

// sd-bus keeps a pointer to this table, so it must outlive the object; static storage ensures
// that. Entries marked CONST may be cached by clients, while Title, Status and ToolTip change at
// run time and so carry no such flag.
const sd_bus_vtable CStatusNotifierBackend::kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("Status", "s", GetProperty, 0, 0),
    SD_BUS_PROPERTY("WindowId", "i", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AttentionIconPixmap", "a(iiay)", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("OverlayIconName", "s", GetProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", GetProperty, 0, 0),
    SD_BUS_METHOD("Activate", "ii", "", OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewTitle", "", 0),
    SD_BUS_SIGNAL("NewIcon", "", 0),
    SD_BUS_SIGNAL("NewAttentionIcon", "", 0),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_SIGNAL("NewStatus", "s", 0),
    SD_BUS_VTABLE_END};

}  // namespace

// Returns null when there is no user bus or Start fails. The backend takes over the bus before
// Start runs, so a failed start still closes the connection through the destructor.
std::unique_ptr<ITrayBackend> qel::messenger::CreateStatusNotifierBackend(std::function<void()> activate) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    auto backend = std::make_unique<CStatusNotifierBackend>(bus, std::move(activate));
    if (!backend->Start()) return nullptr;
    return backend;
}
