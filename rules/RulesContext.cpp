/*
 * Keeps the installed context in one atomic pointer, readable from several threads; nothing here
 * deletes it.
 */
#include "rules/RulesContext.h"

#include <atomic>

namespace {
std::atomic<IRulesContext*> g_pRulesContext{nullptr};
}

namespace qel {

IRulesContext* GetRulesContext() { return g_pRulesContext.load(); }

void SetRulesContext(IRulesContext* context) { g_pRulesContext.store(context); }

}  // namespace qel
