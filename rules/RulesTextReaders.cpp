// The tag-text readers of the rules records: each child is read as the text
// of the first child with that tag, numbers with the C library's rules in the
// "C" locale, flags true only for the exact text "1".
#include <algorithm>

#include "core/BCXMLItem.h"
#include "platform/Number.h"
#include "rules/BuildingDescription.h"
#include "rules/RecordReading.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitsubsetFilter.h"

namespace qel::rules {

namespace {
// A missing child and an empty one both come back as empty text, so the readers below can't tell
// them apart: an absent number becomes 0 and an absent flag false.
std::string ChildValue(const CBCXMLItem* item, const char* tag) {
    const CBCXMLItem* child = Child(item, tag);
    return child ? child->GetValue() : std::string();
}
}  // namespace

const CBCXMLItem* Child(const CBCXMLItem* item, const char* tag) { return item ? item->FindChild(tag) : nullptr; }

// Looks at direct children only and keeps their document order. The pointers are borrowed from the
// item, so the list must not outlive it.
std::vector<const CBCXMLItem*> Children(const CBCXMLItem* item, const char* tag) {
    std::vector<const CBCXMLItem*> out;
    if (!item) return out;
    for (const auto& child : item->GetChildren())
        if (child->GetTag() == tag) out.push_back(child.get());
    return out;
}

CString ItemText(const CBCXMLItem* item) { return item ? CString(item->GetValue()) : CString(); }

CString ChildText(const CBCXMLItem* item, const char* tag) { return CString(ChildValue(item, tag)); }

long ChildLong(const CBCXMLItem* item, const char* tag) { return qel::Atol(ChildValue(item, tag)); }

double ChildDouble(const CBCXMLItem* item, const char* tag) { return qel::Atof(ChildValue(item, tag)); }

bool ChildFlag(const CBCXMLItem* item, const char* tag) { return ChildValue(item, tag) == "1"; }
}  // namespace qel::rules

using namespace qel::rules;

namespace {
// The children of one list element, each child's value a name.
void ReadNameList(const CBCXMLItem* element, const char* listTag, const char* itemTag, std::vector<CString>& out) {
    // Child gives null for a missing list element and Children turns null into an empty list, so
    // an absent list adds nothing. Names are appended to what the vector already holds.
    for (const CBCXMLItem* item : Children(Child(element, listTag), itemTag)) out.push_back(ItemText(item));
}
}  // namespace

// The flag is overwritten but the names are appended, so a filter that already has names keeps
// them.
void CUnitsubsetFilter::ReadXML(const CBCXMLItem* element) {
    m_bPos = ChildFlag(element, "Pos");
    for (const CBCXMLItem* name : Children(element, "Unitsubset")) m_names.push_back(ItemText(name));
}

void CTechnologyDesc::ReadXML(const CBCXMLItem* element) {
    m_strName = ChildText(element, "Name");
    // The XML form has a single name, so the display name is a copy; binary records from version 2
    // on carry their own.
    m_strDisplayName = m_strName;
    // A missing Cost replaces the field's default of 10 with 0.
    m_iCost = static_cast<int32_t>(ChildLong(element, "Cost"));
    m_bBasicResearch = ChildFlag(element, "BasicResearch");
    // With 0.0f as the first argument, -0.5 becomes 0 and so does a NaN, because 0 < NaN is false;
    // swapping the arguments would let a NaN through.
    m_fNationalLandFoodMultiplier = std::max(0.0f, static_cast<float>(ChildDouble(element, "NationalLandFoodMultiplier")));
    m_fNationalSeaFoodMultiplier = std::max(0.0f, static_cast<float>(ChildDouble(element, "NationalSeaFoodMultiplier")));
    // Without this element the filter stays as the constructor left it.
    if (const CBCXMLItem* filter = Child(element, "AllowUnitsubset")) m_AllowUnitsubset.ReadXML(filter);
    ReadNameList(element, "EnableUnits", "Unit", m_EnableUnits);
    ReadNameList(element, "EnableBuildings", "Building", m_EnableBuildings);
    // The file format lists disabled units as "Building" children.
    ReadNameList(element, "DisableUnits", "Building", m_DisableUnits);
    // Other technologies take their prerequisites from the tree, so a PrereqTech list on them is
    // not read.
    if (m_bBasicResearch) ReadNameList(element, "PrereqTech", "Tech", m_PrereqTech);
}

void CTechTreeNode::ReadXML(const CBCXMLItem* element) { ReadXML(element, 0); }

// Depth counts from 0 at the element first read. A node at depth kMaxDepth still gets its name but
// its children are dropped without an error, which bounds the recursion at 201 levels.
void CTechTreeNode::ReadXML(const CBCXMLItem* element, int depth) {
    m_strName = ItemText(element);
    if (depth >= kMaxDepth) return;
    for (const CBCXMLItem* tech : Children(Child(element, "Children"), "Tech")) {
        CTechTreeNode* child = AddChild();
        // No child is made without a unit set; the node then keeps just its name.
        if (!child) return;
        child->ReadXML(tech, depth + 1);
    }
}

void CBuildingDescription::ReadXML(const CBCXMLItem* element) {
    m_strInternalName = ChildText(element, "InternalName");
    m_strExternalName = ChildText(element, "ExternalName");
    m_strShortSummary = ChildText(element, "ShortSummary");
    if (const CBCXMLItem* filter = Child(element, "AllowUnitsubset")) m_AllowUnitsubset.ReadXML(filter);
    m_iProductionCost = static_cast<int32_t>(ChildLong(element, "ProductionCost"));
    // The iron cost is read as a whole number, so "12.7" counts as 12, and then stored as a float.
    // The entry is added even when the tag is missing, with 0, and a second read into the same
    // object would add another.
    m_costs.push_back(CStringAndFloat{L"Iron", static_cast<float>(ChildLong(element, "IronCost"))});
    m_iPositionX = static_cast<int32_t>(ChildLong(element, "PositionX"));
    m_iPositionY = static_cast<int32_t>(ChildLong(element, "PositionY"));
    m_fMinPop = static_cast<float>(ChildDouble(element, "MinPop"));
    m_iMaxCopies = static_cast<int32_t>(ChildLong(element, "MaxCopies"));
    m_fRepairGroundUnitRate = static_cast<float>(ChildDouble(element, "RepairGroundUnitRate"));
    m_fRepairAircraftRate = static_cast<float>(ChildDouble(element, "RepairAircraftRate"));
    m_fRepairSeaUnitRate = static_cast<float>(ChildDouble(element, "RepairSeaUnitRate"));
    m_fProductionBonus = static_cast<float>(ChildDouble(element, "ProductionBonus"));
    m_fProductionBonusTimesPopulation = static_cast<float>(ChildDouble(element, "ProductionBonusTimesPopulation"));
    m_fGroundUnitProductionBonusXPopulation =
        static_cast<float>(ChildDouble(element, "GroundUnitProductionBonusXPopulation"));
    m_fSeaUnitProductionBonusXPopulation = static_cast<float>(ChildDouble(element, "SeaUnitProductionBonusXPopulation"));
    m_fAirUnitProductionBonusXPopulation = static_cast<float>(ChildDouble(element, "AirUnitProductionBonusXPopulation"));
    m_fLandFoodProductionUptoDouble = static_cast<float>(ChildDouble(element, "LandFoodProductionUptoDouble"));
    m_fFoodProvidedToUnitsInCity = static_cast<float>(ChildDouble(element, "FoodProvidedToUnitsInCity"));
    m_fOilProductionUptoDouble = static_cast<float>(ChildDouble(element, "OilProductionUptoDouble"));
    m_fCityOilConsumptionReduction = static_cast<float>(ChildDouble(element, "CityOilConsumptionReduction"));
    // "View" appears at two levels: the outer element holds the default and the tag entries, and
    // inside a Tag entry it is the range for that tag's name. Without the outer element the view
    // fields are left untouched.
    if (const CBCXMLItem* view = Child(element, "View")) {
        m_fViewDefault = static_cast<float>(ChildDouble(view, "Default"));
        for (const CBCXMLItem* tag : Children(view, "Tag"))
            SetViewRange(ChildText(tag, "Name"), static_cast<float>(ChildDouble(tag, "View")));
    }
    m_fRadarRange = static_cast<float>(ChildDouble(element, "RadarRange"));
    SetImagePath(ChildText(element, "ImagePath"));
    m_strWhiteImagePath = ChildText(element, "WhiteImagePath");
    m_strDescription = ChildText(element, "Description");
    m_bMustBeAdjacentToWater = ChildFlag(element, "MustBeAdjacentToWater");
}
