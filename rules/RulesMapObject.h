// What view-range queries of buildings and airfield improvements ask of a map
// object (the objects live above the rules, so they answer through this).
#pragma once

#include "platform/String.h"

namespace qel {

class IRulesMapObject {
public:
    virtual ~IRulesMapObject() = default;
    // Kind code: 12 unit, 13 unit group, others for static objects.
    virtual int GetKind() const = 0;
    // Carried inside a unit (a transport).
    virtual bool IsInsideUnit() const = 0;
    // Carries the unit tag (the object's own tag query).
    virtual bool HasTag(const CString& tag) const = 0;
};

constexpr int kPoiKindUnit = 12;
constexpr int kPoiKindUnitGroup = 13;

}  // namespace qel
