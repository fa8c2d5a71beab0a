// The ways the tray icon can be shown, apart from CSystemTray: a
// StatusNotifierItem on the session bus, an icon docked in an X11 system tray,
// and the plain window. Each host backend watches for its host coming and
// going; CSystemTray shows the icon through the first one with a host.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/String.h"

class ITrayBackend;

namespace qel::messenger {

// An icon picture at one size: cairo's ARGB32 (premultiplied, native order).
struct TrayIconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
// Icon 128 or 134 ("Data/Icons/Messenger<id>.png") scaled to size x size;
// empty when the picture cannot be read.
TrayIconImage LoadTrayIcon(int iconId, int size);

// Null when there is no session bus. `activate` runs on the loop's thread
// when the host activates the icon (a click).
std::unique_ptr<ITrayBackend> CreateStatusNotifierBackend(std::function<void()> activate);
// Null when no X display can be opened. `activate` runs on a double click.
std::unique_ptr<ITrayBackend> CreateXEmbedBackend(std::function<void()> activate);

}  // namespace qel::messenger
