// The unit set's tag-text loader, its integrity marker and the steps that
// both forms share.
#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/DocumentFileName.h"
#include "core/FileHelpers.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/RecordReading.h"
#include "rules/TechTreeNode.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitCategory.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

using namespace qel::rules;

namespace {

const wchar_t* const kDefaultStartingGoods[] = {L"Money", L"Iron", L"Oil", L"Food"};
constexpr int32_t kDefaultStartingAmount = 100;

float ChildFloat(const CBCXMLItem* item, const char* tag) { return static_cast<float>(ChildDouble(item, tag)); }

// The text from the first "open" to the end of the first "close" after it;
// empty when either is missing.
std::string Section(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    const size_t end = text.find(close);
    if (start == std::string::npos || end == std::string::npos) return std::string();
    if (end + close.size() < start) return std::string();
    return text.substr(start, end + close.size() - start);
}

// The text between the first "<n>" and the first "</n>" after it.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::string();
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::string();
    return text.substr(start + open.size(), end - start - open.size());
}

bool HasPair(const std::string& text, const std::string& open, const std::string& close) {
    return text.find(open) != std::string::npos && text.find(close) != std::string::npos;
}

}  // namespace

bool CUnitset::Fail(const CString& why) {
    m_strLoadError = why;
    return false;
}

// ---- Integrity marker ----------------------------------------------------------

bool CUnitset::VerifyTextChecksum(const CString& path, std::string& fileText) {
    fileText = ReadAnsiTextFile(path);
    m_bChecksumVerified = HasSoundIntegrityMarker(fileText);
    return true;
}

bool CUnitset::HasSoundIntegrityMarker(const std::string& text) {
    const std::string block = Section(text, "<C>", "</C>");
    const std::string storedHeader = Between(block, "<2>", "</2>");
    const std::string storedBody = Between(block, "<3>", "</3>");
    const std::string storedWhole = Between(block, "<4>", "</4>");
    const std::string fixed = CBCString::GetFixedChecksumText(std::string(), std::string());
    const std::string headerSum = HasPair(text, "<Header>", "</Header>") ? fixed : std::string();
    const std::string bodySum = HasPair(text, "<Body>", "</Body>") ? fixed : std::string();
    const std::string wholeSum = CBCString::GetFixedChecksumText(headerSum, bodySum);
    return storedHeader == headerSum && storedBody == bodySum && storedWhole == wholeSum;
}

// ---- Tag-text form -------------------------------------------------------------

bool CUnitset::Load(const CString& path) {
    std::string text;
    VerifyTextChecksum(path, text);
    if (text.empty()) {
        Clear();
        return Fail(FormatString(L"The rules file \"%s\" cannot be read or is empty.", path));
    }
    return LoadFromText(text, path);
}

bool CUnitset::LoadFromText(const std::string& text, const CString& path) {
    Clear();
    m_bChecksumVerified = HasSoundIntegrityMarker(text);

    const CString fileName = CBCString::FileNameFromPath(path);
    CString nameTitle, nameAuthor, nameVersion;
    SplitDocumentFileName(fileName, &nameTitle, &nameAuthor, &nameVersion);

    CBCXMLDocument doc;
    doc.Parse(text);
    const CBCXMLItem* unitset = Child(&doc.GetRoot(), "Unitset");
    if (!unitset) return Fail(FormatString(L"\"%s\" holds no rules set (no Unitset element).", fileName));

    m_strFileName = fileName;
    m_strFullPath = path;

    if (const CBCXMLItem* header = Child(unitset, "Header")) {
        m_strTitle = ChildText(header, "Title");
        m_strAuthor = ChildText(header, "Author");
        m_strFileUID = ChildText(header, "FileUID");
        m_strVersion = ChildText(header, "Version");
        m_strAppVersion = ChildText(header, "AppVersion");
        if (nameTitle != m_strTitle || nameVersion != m_strVersion ||
            (nameAuthor != L"(local)" && nameAuthor != m_strAuthor)) {
            return Fail(FormatString(L"The file name \"%s\" does not match its header (title \"%s\", author \"%s\", "
                                     L"version \"%s\").",
                                     fileName, m_strTitle, m_strAuthor, m_strVersion));
        }
        ReadTextHeader(header);
        AddDefaultStartingResources();
    }

    if (const CBCXMLItem* body = Child(unitset, "Body"); body && !ReadTextBody(body))
        return Fail(FormatString(L"\"%s\" holds a unit type id too large to number the next type.", fileName));
    ValidateUpgradeLinks();
    if (m_unitTemplates.empty()) return Fail(FormatString(L"\"%s\" holds no unit templates.", fileName));
    return true;
}

void CUnitset::ReadTextHeader(const CBCXMLItem* header) {
    m_strDescription = ChildText(header, "Description");
    m_strUnitSummary = ChildText(header, "UnitSummary");
    m_strTechSummary = ChildText(header, "TechSummary");
    m_strBuildingSummary = ChildText(header, "BuildingSummary");
    m_strTerrainSummary = ChildText(header, "TerrainSummary");
    const CBCXMLItem* list = Child(header, "Unitsubsets");
    const int count = CountChildren(list, "Unitsubset");
    for (int i = 0; i < count; ++i) m_unitsubsetNames.push_back(ItemText(Child(list, "Unitsubset", i)));
}

void CUnitset::AddDefaultStartingResources() {
    for (const CString& unitsubset : m_unitsubsetNames)
        for (const wchar_t* good : kDefaultStartingGoods)
            m_startingResources.push_back({unitsubset, good, kDefaultStartingAmount});
}

void CUnitset::ReadTextUnitsubsetBlock(const CBCXMLItem* block, const CString& unitsubset) {
    if (const CBCXMLItem* free = Child(block, "Free")) {
        for (const auto& child : free->GetChildren()) {
            const std::string& tag = child->GetTag();
            CUnitsubsetValue entry{unitsubset, CString(child->GetValue())};
            if (tag == "Tech") m_freeTechnologies.push_back(entry);
            else if (tag == "Unit" || tag == "Unit-Coastal") m_freeUnits.push_back(entry);
            else if (tag == "Unit-Landlocked") m_freeLandlockedUnits.push_back(entry);
        }
    }
    if (const CBCXMLItem* initial = Child(block, "InitialCanBuild")) {
        for (const auto& child : initial->GetChildren()) {
            const std::string& tag = child->GetTag();
            CUnitsubsetValue entry{unitsubset, CString(child->GetValue())};
            if (tag == "Unit") m_initialUnits.push_back(entry);
            else if (tag == "Building") m_initialBuildings.push_back(entry);
        }
    }
}

void CUnitset::ResolveLandedOrDockedNames() {
    for (const auto& type : m_combatTypes) {
        if (type->GetLandedOrDockedType().IsEmpty()) continue;
        if (const CCombatUnitType* named = FindCombatUnitType(type->GetLandedOrDockedType()))
            type->SetLandedOrDockedId(named->GetId());
    }
}

void CUnitset::AddMoneyBuildOption() {
    AddBuildOption(std::make_unique<CBuildOption>(this, CBuildOption::kMoney, CBuildOption::kMoneyName));
}

void CUnitset::FinishTechnologies() {
    for (const auto& node : m_techTreeNodes)
        if (!node->m_pParent) node->ComputeLeafCounts();
    for (const auto& tech : m_technologies) tech->ComputeTotalCost();
}

bool CUnitset::ReadTextBody(const CBCXMLItem* body) {
    m_fProportionValue = 0.5f;

    if (const CBCXMLItem* subsets = Child(body, "UnitSubsets")) {
        const int count = CountChildren(subsets, "Subset");
        // AllSubsets normally has no Name, which gives its entries the empty unitsubset.
        if (const CBCXMLItem* all = Child(subsets, "AllSubsets")) ReadTextUnitsubsetBlock(all, ChildText(all, "Name"));
        for (int i = 0; i < count; ++i) {
            const CBCXMLItem* block = Child(subsets, "Subset", i);
            ReadTextUnitsubsetBlock(block, ChildText(block, "Name"));
        }
    }

    const CBCXMLItem* combat = Child(body, "CombatUnitTypes");
    for (int i = 0, n = CountChildren(combat, "CombatUnitType"); i < n; ++i) {
        auto type = std::make_unique<CCombatUnitType>();
        type->ReadXML(*Child(combat, "CombatUnitType", i));
        if (!AddCombatUnitType(std::move(type))) return false;
    }
    ResolveLandedOrDockedNames();

    const CBCXMLItem* movement = Child(body, "MovementUnitTypes");
    for (int i = 0, n = CountChildren(movement, "MovementUnitType"); i < n; ++i) {
        auto type = std::make_unique<CMovementUnitType>();
        type->ReadXML(*Child(movement, "MovementUnitType", i));
        if (!AddMovementUnitType(std::move(type))) return false;
    }

    const CBCXMLItem* categories = Child(body, "UnitCategories");
    for (int i = 0, n = CountChildren(categories, "Cat"); i < n; ++i) {
        auto category = std::make_unique<CUnitCategory>();
        category->ReadXML(Child(categories, "Cat", i));
        AddUnitCategory(std::move(category));
    }

    auto readRanges = [](const CBCXMLItem* element, auto set) {
        for (int i = 0, n = CountChildren(element, "SpecialViewRange"); i < n; ++i) {
            const CBCXMLItem* range = Child(element, "SpecialViewRange", i);
            set(ChildText(range, "UnitTag"), ChildFloat(range, "Range"));
        }
    };
    if (const CBCXMLItem* city = Child(body, "CityDescription")) {
        m_fCityViewRange = ChildFloat(city, "DefaultViewRange");
        readRanges(city, [this](const CString& tag, float r) { SetCityViewRange(tag, r); });
        m_fCityOilConsumption = ChildFloat(city, "OilConsumption");
        m_fCityFoodConsumption = ChildFloat(city, "FoodConsumption");
    }
    if (const CBCXMLItem* resource = Child(body, "ResourceDescription")) {
        m_fResourceViewRange = ChildFloat(resource, "DefaultViewRange");
        readRanges(resource, [this](const CString& tag, float r) { SetResourceViewRange(tag, r); });
    }
    if (const CBCXMLItem* airfield = Child(body, "AirfieldDescription")) {
        SetAirfieldCost(L"Money", ChildFloat(airfield, "Cost"));
        m_fAirfieldViewRange = ChildFloat(airfield, "DefaultViewRange");
        readRanges(airfield, [this](const CString& tag, float r) { SetAirfieldViewRange(tag, r); });
    }
    if (const CBCXMLItem* defaults = Child(body, "UnitDefaults"))
        readRanges(defaults, [this](const CString& tag, float r) { SetUnitDefaultViewRange(tag, r); });

    AddMoneyBuildOption();
    if (const CBCXMLItem* units = Child(body, "Units")) {
        int index = 0;
        for (const auto& child : units->GetChildren()) {
            if (child->GetTag() != "Unit") continue;
            auto unit = std::make_unique<CUnitTemplate>(this);
            unit->ReadXML(*child, this);
            unit->m_iIndex = index++;
            CUnitTemplate* raw = unit.get();
            AddUnitTemplate(std::move(unit));
            auto option = std::make_unique<CBuildOption>(this, CBuildOption::kUnit);
            option->SetUnitTemplate(raw);
            AddBuildOption(std::move(option));
        }
    }
    NumberUnitTemplates();
    MarkHardToSeeWaterUnits();

    const CBCXMLItem* buildings = Child(body, "Buildings");
    for (int i = 0, n = CountChildren(buildings, "Building"); i < n; ++i) {
        auto building = std::make_unique<CBuildingDescription>(this);
        building->ReadXML(Child(buildings, "Building", i));
        CBuildingDescription* raw = building.get();
        AddBuilding(std::move(building));
        auto option = std::make_unique<CBuildOption>(this, CBuildOption::kBuilding);
        option->SetBuilding(raw);
        AddBuildOption(std::move(option));
    }

    const CBCXMLItem* militia = Child(body, "Militia");
    for (int i = 0, n = CountChildren(militia, "Unit"); i < n; ++i) m_militia.push_back(ItemText(Child(militia, "Unit", i)));

    const CBCXMLItem* technology = Child(body, "Technology");
    for (int i = 0, n = CountChildren(technology, "TechDesc"); i < n; ++i) {
        auto tech = std::make_unique<CTechnologyDesc>(this);
        tech->ReadXML(Child(technology, "TechDesc", i));
        AddTechnology(std::move(tech));
    }

    const CBCXMLItem* tree = Child(body, "TechTree");
    for (int i = 0, n = CountChildren(tree, "Tech"); i < n; ++i)
        CTechTreeNode::Create(this, nullptr)->ReadXML(Child(tree, "Tech", i));
    FinishTechnologies();

    const CBCXMLItem* analysis = Child(body, "AnalysisSet");
    for (int i = 0, n = CountChildren(analysis, "Analysis"); i < n; ++i) {
        auto set = std::make_unique<CAnalysisUnitTemplateList>();
        set->ReadXML(Child(analysis, "Analysis", i));
        AddAnalysisSet(std::move(set));
    }
    return true;
}
