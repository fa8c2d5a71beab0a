// IPoiRulesView: what the unit-template queries read of a map object. The map
// objects live above the rules database and answer through this view.
#pragma once

class CUnitTemplate;

class IPoiRulesView {
public:
    // Kind codes of map objects.
    enum { kCity = 4, kAirfield = 5, kFortification = 6, kResourceSite = 7, kUnit = 12, kUnitGroup = 13 };

    virtual int GetPoiKind() const = 0;
    // A unit's template; null for other objects.
    virtual const CUnitTemplate* GetRulesUnitTemplate() const { return nullptr; }
    // A unit: an air unit has landed or a ship is docked.
    virtual bool IsRulesLandedOrDocked() const { return false; }
    // A unit's current defence.
    virtual float GetRulesDefense() const { return 0.0f; }
    // A resource site: a land cell lies in the 3 x 3 cells around it.
    virtual bool IsRulesCoastal() const { return false; }
    // A unit group's members (units or further groups).
    virtual int GetRulesMemberCount() const { return 0; }
    virtual const IPoiRulesView* GetRulesMember(int /*index*/) const { return nullptr; }

protected:
    ~IPoiRulesView() = default;
};
