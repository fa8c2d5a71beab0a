/*
 * Reaches the build interface through the installed rules context, or yields null.
 */
#include "rules/RulesBuildContext.h"

namespace qel {

IRulesBuildContext* GetRulesBuildContext() {
    IRulesContext* context = GetRulesContext();
    return context ? context->AsBuildContext() : nullptr;
}

}  // namespace qel
