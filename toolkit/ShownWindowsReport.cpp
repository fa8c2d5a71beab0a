/*
 * Describes the visible windows as indented text, one line per window, and saves it to a file.
 * ShownWindows starts at the desktop's children and DumpShown descends from each, adding text,
 * rectangle and state. WriteIfChanged compares the result with the last report it saved, so it can
 * be called often without rewriting the file.
 */
#include "toolkit/ShownWindowsReport.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/TextCodec.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/WindowSystem.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"

namespace qel::widget_report {

namespace {

std::string g_lastWritten;

void DumpShown(CWnd* w, int depth, std::ostringstream& out);

}  // namespace

bool IsTextCut(CBCButton& button) {
    CRect r;
    button.GetWindowRect(&r);
    const int right = button.DrawnTextRight();
    // DrawnTextRight is measured from the button's left edge; zero or less means there is no text
    // to cut.
    if (right <= 0) return false;
    int shown = r.right;
    for (CWnd* p = button.GetParent(); p && p->m_hWnd; p = p->GetParent()) {
        CRect pr;
        p->GetClientRect(&pr);
        p->ClientToScreen(&pr);
        shown = std::min<int>(shown, pr.right);
        // A popup is not clipped by the windows above it, so the walk ends there.
        if (p->GetStyle() & WS_POPUP) break;
    }
    // One pixel of overrun is allowed. With the button at 100, text reaching 120 and a parent
    // ending at 180, 220 is more than 181 and the text is cut.
    return r.left + right > shown + 1;
}

namespace {

void DumpShown(CWnd* w, int depth, std::ostringstream& out) {
    // A hidden window hides its children too, so the whole branch is left out.
    if (!w->m_hWnd || !w->IsWindowVisible()) return;
    CRect r;
    w->GetWindowRect(&r);
    // A skinned dialog draws its title from its caption, not its window text.
    CString text = w->WindowText();
    if (auto* dialog = dynamic_cast<CCustomDialog*>(w); dialog && text.IsEmpty()) text = dialog->m_strCaption;
    // A password box shows as it is drawn.
    if (dynamic_cast<CEdit*>(w) && (w->GetStyle() & ES_PASSWORD)) text = CString(std::wstring(text.GetLength(), L'*'));
    // Chat lines and other drawn labels carry their words as drawn texts.
    if (auto* button = dynamic_cast<CBCButton*>(w); button && text.IsEmpty())
        for (const auto& drawn : button->Texts()) {
            if (!text.IsEmpty()) text += L" ";
            text += drawn->m_strText;
        }
    out << std::string(depth * 2, ' ') << qel::WideToUtf8(w->GetClassName()) << " id " << w->GetDlgCtrlID() << " \""
        << OneLine(text) << "\"";
    if (auto* box = dynamic_cast<qel::gui::CMessageBoxDialog*>(w)) out << " saying \"" << OneLine(box->Text()) << "\"";
    out << " [" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]"
        << (w->IsWindowEnabled() ? "" : " disabled");
    if (auto* button = dynamic_cast<CBCButton*>(w); button && IsTextCut(*button)) out << " cut";
    out << "\n";
    const auto& kids = w->GetChildren();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) DumpShown(*it, depth + 1, out);
}

}  // namespace

std::string OneLine(const CString& text) {
    std::string line;
    // Working byte by byte is sound, because UTF-8 never uses these two values inside a longer
    // character. A CR LF pair becomes a backslash and an n.
    for (char c : qel::WideToUtf8(text)) line += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
    return line;
}

std::string PathFromEnvironment() {
    const char* path = std::getenv("QEL_WIDGET_REPORT");
    // An unset variable gives null, which std::string must not be built from; unset and empty both
    // return an empty path.
    return path && *path ? std::string(path) : std::string();
}

std::string ShownWindows() {
    std::ostringstream out;
    if (CWnd* desktop = qel::gui::GetDesktopWindow()) {
        const auto& tops = desktop->GetChildren();
        for (auto it = tops.rbegin(); it != tops.rend(); ++it) DumpShown(*it, 0, out);
    }
    return out.str();
}

void WriteIfChanged(const std::string& path, std::string report) {
    // Before the first save the stored report is empty, so an empty one writes nothing.
    if (report == g_lastWritten) return;
    const std::string temporary = path + ".new";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (!file) return;
    const bool written = std::fwrite(report.data(), 1, report.size(), file) == report.size();
    // Buffered data may fail only at fclose, so its result counts too. The rename comes last and
    // replaces the old file in one step, so a reader finds a whole report.
    if (std::fclose(file) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return;
    }
    // Remembered only after success, so a failed write is tried again at the next call.
    g_lastWritten = std::move(report);
}

}  // namespace qel::widget_report
