// The shown windows as text, for scripts that drive a program from outside
// (xdotool trials): with QEL_WIDGET_REPORT naming a file, a program rewrites
// that file whole (a temporary file renamed over it) after each presented
// frame that changes what it reports. The game adds its own facts to it.
#pragma once

#include <string>

class CBCButton;
class CString;

namespace qel::widget_report {

// The file named by QEL_WIDGET_REPORT, or empty.
std::string PathFromEnvironment();

// A text on one line of the report: a new line as "\\n", no carriage returns.
std::string OneLine(const CString& text);

// One line per shown window, topmost first and depth first: class, id, text
// (a new line as "\\n"; a skinned dialog's caption when it has no text; a
// password box as stars), a message box's text, the rectangle on the
// desktop, "disabled".
std::string ShownWindows();

// Whether a shown label's caption or drawn text runs past the right edge of
// what shows of it (its own rectangle and every parent's up to its dialog):
// a name cut short. Marked " cut" on its line of the report.
bool IsTextCut(CBCButton& button);

// Writes the report when it differs from the last one written.
void WriteIfChanged(const std::string& path, std::string report);

}  // namespace qel::widget_report
