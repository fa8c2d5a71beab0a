/*
 * Shows a message box at once on the UI thread, while other threads queue theirs under the mutex
 * and post a command to the main window.
 */
#include "app/AppCommonStateUI.h"

#include "platform/HostServices.h"
#include "platform/MainWindowPost.h"

CAppCommonStateUI* g_pAppCommonStateUI = nullptr;

void CAppCommonStateUI::Show(const CString& title, const CString& text, bool warning) {
    if (std::this_thread::get_id() != m_UiThread) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Kept.push_back({title, text, warning});
        }
        qel::PostMainWindowCommand(kShowBoxesCommand);
        return;
    }
    qel::ShowMessageBox(text, title.IsEmpty() ? CString(L"Qel") : title,
                        warning ? MB_OK | MB_ICONWARNING : MB_OK);
}

void CAppCommonStateUI::ShowKeptBoxes() {
    for (;;) {
        // The lock ends before Show, so other threads can add boxes while one is open.
        Box box;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_Kept.empty()) return;
            box = m_Kept.front();
            m_Kept.pop_front();
        }
        // Call this on the UI thread only: elsewhere Show would queue the box again and the loop
        // would not end.
        Show(box.m_strTitle, box.m_strText, box.m_bWarning);
    }
}

int CAppCommonStateUI::GetKeptBoxCount() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return static_cast<int>(m_Kept.size());
}
