/*
 * Holds the installed report tools, the maker of the reports panel and a refresh request shared
 * between threads, so that both sides can work without knowing each other.
 */
#include "ui/ingame/ReportSeams.h"

#include <atomic>

namespace {
IReportTools* g_pReportTools = nullptr;
ReportsPanelMaker g_ReportsPanelMaker = nullptr;
std::atomic<bool> g_bMailAndTradeRefresh{false};
}

void SetReportTools(IReportTools* tools) { g_pReportTools = tools; }

IReportTools* GetReportTools() { return g_pReportTools; }

void SetReportsPanelMaker(ReportsPanelMaker maker) { g_ReportsPanelMaker = maker; }

ReportsPanelMaker GetReportsPanelMaker() { return g_ReportsPanelMaker; }

void RequestMailAndTradeRefresh() { g_bMailAndTradeRefresh = true; }

// Reads and clears in one atomic step, so a request from another thread cannot get lost between
// the two.
bool TakeMailAndTradeRefresh() { return g_bMailAndTradeRefresh.exchange(false); }
