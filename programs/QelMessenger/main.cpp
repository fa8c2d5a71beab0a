// The tray program that watches play-by-email games.
#include "messenger/QelMessengerApp.h"
#include "platform/gui/WindowSystem.h"

int main() {
    qel::gui::RouteQuitSignals();
    CQelMessengerApp app;
    return app.Run();
}
