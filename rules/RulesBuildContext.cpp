#include "rules/RulesBuildContext.h"

namespace qel {

IRulesBuildContext* GetRulesBuildContext() { return dynamic_cast<IRulesBuildContext*>(GetRulesContext()); }

}  // namespace qel
