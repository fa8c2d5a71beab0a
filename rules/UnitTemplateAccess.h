// The unitsubset filter and picture of a unit template, as the build records
// need them.
#pragma once

#include "rules/RulesBuildContext.h"
#include "rules/UnitTemplate.h"
#include "rules/UnitsubsetFilter.h"

namespace qel::rules {

// The template's filter, or null for no template.
inline const CUnitsubsetFilter* GetTemplateFilter(const CUnitTemplate* t) {
    return t ? &t->GetUnitsubsetFilter() : nullptr;
}

inline bool IsTemplateAllowed(const CUnitTemplate* t, const CString& unitsubset) {
    const CUnitsubsetFilter* filter = GetTemplateFilter(t);
    return !filter || filter->IsAllowed(unitsubset);
}

inline bool IsTemplateAllowedForAll(const CUnitTemplate* t) {
    const CUnitsubsetFilter* filter = GetTemplateFilter(t);
    return !filter || filter->IsAllowedForAll();
}

// The template's picture and sprite, made by the graphics layer from its unit image.
inline const qel::CRulesPicture* GetTemplatePicture(const CUnitTemplate* t) {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    return t && context ? context->GetUnitTemplatePicture(t) : nullptr;
}

inline const qel::CRulesPicture* GetTemplateSprite(const CUnitTemplate* t) {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    return t && context ? context->GetUnitTemplateSprite(t) : nullptr;
}

}  // namespace qel::rules
