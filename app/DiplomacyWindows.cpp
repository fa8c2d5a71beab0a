/*
 * Keeps three lists of open windows as bare pointers, which must be taken out again before the
 * window object goes, and passes change notices on to them. Trade views are called directly and
 * their list has no lock, so its functions belong on one thread. Relations tables and mail views
 * share one mutex and only get posted commands, so those notices can come from other threads.
 */
#include "app/DiplomacyWindows.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/gui/Wnd.h"

namespace {
std::vector<ITradeAgreementView*> g_TradeViews;
std::mutex g_TablesLock;
std::vector<CWnd*> g_Tables;  // under g_TablesLock
std::vector<CWnd*> g_MailViews;  // under g_TablesLock
}  // namespace

void RegisterTradeAgreementView(ITradeAgreementView* view) { g_TradeViews.push_back(view); }

void UnregisterTradeAgreementView(ITradeAgreementView* view) { std::erase(g_TradeViews, view); }

void RefreshTradeAgreementViews(const CString& agreementId) {
    // An empty id would equal the empty id of a view that shows no agreement, and refresh it for
    // nothing.
    if (agreementId.IsEmpty()) return;
    // A refresh may open or close windows: walk a copy and skip those gone meanwhile.
    const std::vector<ITradeAgreementView*> views = g_TradeViews;
    for (ITradeAgreementView* view : views)
        if (std::find(g_TradeViews.begin(), g_TradeViews.end(), view) != g_TradeViews.end())
            view->OnTradeAgreementChanged(agreementId);
}

void RegisterForeignRelationsTable(CWnd* table) {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    g_Tables.push_back(table);
}

void UnregisterForeignRelationsTable(CWnd* table) {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    std::erase(g_Tables, table);
}

void PostForeignRelationsTablesRefresh() {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    // Posting only queues the command, so no window handles it under this lock; an unregister from
    // another thread waits until the walk ends.
    for (CWnd* table : g_Tables)
        if (table->GetSafeHwnd()) table->PostMessage(WM_COMMAND, kForeignRelationsRefreshCommand, 0);
}

void RegisterMailView(CWnd* view) {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    g_MailViews.push_back(view);
}

void UnregisterMailView(CWnd* view) {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    std::erase(g_MailViews, view);
}

void PostMailViewsRefresh() {
    std::lock_guard<std::mutex> lock(g_TablesLock);
    for (CWnd* view : g_MailViews)
        if (view->GetSafeHwnd()) view->PostMessage(WM_COMMAND, kMailViewsRefreshCommand, 0);
}
