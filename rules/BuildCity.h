// What the build-queue arithmetic and the building valuation ask of a city
// (cities live above the rules, so they answer through this).
#pragma once

#include "platform/String.h"

class CBuildCompletion;
class CBuildOption;

namespace qel {

class IBuildCity {
public:
    virtual ~IBuildCity() = default;

    // The build queue: item names from its start.
    virtual int GetBuildQueueCount() const = 0;
    virtual CString GetBuildQueueItem(int index) const = 0;
    // The city's progress on that item, or null.
    virtual const CBuildCompletion* FindBuildCompletionByName(const CString& name) const = 0;

    // Production points per turn (asked with both flags set).
    virtual float GetProduction(bool first, bool second) const = 0;
    // The points the city applies to that item (asked with the flag set).
    virtual float GetProductionForBuildItem(const CBuildOption* option, bool flag) const = 0;

    virtual float GetPopulation() const = 0;
    // The owner's food and oil balance of the world's national accounting with
    // building effects counted; false when the city belongs to no world.
    virtual bool GetOwnerFoodBalance(float& balance) const = 0;
    virtual bool GetOwnerOilBalance(float& balance) const = 0;
    // The city's own value query.
    virtual float GetValue() const = 0;
};

}  // namespace qel
