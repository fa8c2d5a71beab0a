// The tray program that watches play-by-email games.
#include <cstdlib>

#include "messenger/QelMessengerApp.h"
#include "platform/gui/PresentHook.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/ShownWindowsReport.h"

int main() {
    qel::gui::RouteQuitSignals();
    // QEL_WIDGET_REPORT: its windows' state for scripts that drive it.
    if (const std::string report = qel::widget_report::PathFromEnvironment(); !report.empty()) {
        // The report is this program's: a game it starts writes none there.
        ::unsetenv("QEL_WIDGET_REPORT");
        qel::gui::SetPresentHook([report](unsigned) {
            qel::widget_report::WriteIfChanged(report, qel::widget_report::ShownWindows());
            return true;
        });
    }
    CQelMessengerApp app;
    return app.Run();
}
