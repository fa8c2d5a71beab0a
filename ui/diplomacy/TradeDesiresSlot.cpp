/*
 * Keeps two independent globals, the registered window and a copy of the latest record, and links
 * them with a posted command.
 */
#include "ui/diplomacy/TradeDesiresSlot.h"

#include <memory>

#include "net/MessageRecord.h"
#include "platform/gui/Wnd.h"

namespace {
CWnd* g_pTradeDesiresWindow = nullptr;
std::unique_ptr<CMessageRecord> g_pKeptTradeDesires;
}  // namespace

void SetTradeDesiresWindow(CWnd* window) { g_pTradeDesiresWindow = window; }

CWnd* GetTradeDesiresWindow() { return g_pTradeDesiresWindow; }

void KeepTradeDesires(const CMessageRecord& desires) {
    // Frees the record kept before, so a pointer from GetKeptTradeDesires must not be held across
    // this call.
    g_pKeptTradeDesires = desires.Duplicate();
    // Posted after storing, so the screen finds the new record.
    if (g_pTradeDesiresWindow && g_pTradeDesiresWindow->m_hWnd)
        g_pTradeDesiresWindow->PostMessage(WM_COMMAND, kTradeDesiresArrivedCommand, 0);
}

const CMessageRecord* GetKeptTradeDesires() { return g_pKeptTradeDesires.get(); }

void ForgetTradeDesires() { g_pKeptTradeDesires.reset(); }
