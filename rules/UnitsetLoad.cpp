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
    // The search starts behind the opening tag, so a closing tag that stands earlier in the text
    // is passed over.
    const size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) return std::string();
    // For "<2>ab</2>" start is 0, the opening tag has 3 characters and end is 5, so 5 - 0 - 3 = 2
    // characters, "ab", are returned.
    return text.substr(start + open.size(), end - start - open.size());
}

bool HasPair(const std::string& text, const std::string& open, const std::string& close) {
    return text.find(open) != std::string::npos && text.find(close) != std::string::npos;
}

}  // namespace

CString CUnitset::GetFileName() const {
    // A set without a version is named without that part, as its file is.
    if (m_strVersion.IsEmpty()) return m_strTitle + L"." + m_strAuthor + L".unitset";
    return m_strTitle + L"." + m_strAuthor + L"." + m_strVersion + L".unitset";
}

CString CUnitset::TooManyUnitTypes() {
    return FormatString(L"The rules set lists more than %d combat or movement unit types.", kMaxUnitTypes);
}

// Always returns false, so a loading step can record its reason and leave in one statement.
bool CUnitset::Fail(const CString& why) {
    m_strLoadError = why;
    return false;
}

// ---- Integrity marker ----------------------------------------------------------

bool CUnitset::VerifyTextChecksum(const CString& path, std::string& fileText) {
    // The text is handed back through the caller's string, so that Load reads the file only once.
    // The verdict goes into m_bChecksumVerified, not into the return value.
    fileText = ReadAnsiTextFile(path);
    m_bChecksumVerified = HasSoundIntegrityMarker(fileText);
    return true;
}

bool CUnitset::HasSoundIntegrityMarker(const std::string& text) {
    const std::string block = Section(text, "<C>", "</C>");
    // Without a <C> block the three stored values are empty strings.
    const std::string storedHeader = Between(block, "<2>", "</2>");
    const std::string storedBody = Between(block, "<3>", "</3>");
    const std::string storedWhole = Between(block, "<4>", "</4>");
    const std::string fixed = CBCString::GetFixedChecksumText(std::string(), std::string());
    // An absent tag pair makes the expected value empty, so the stored value must then be empty
    // too.
    const std::string headerSum = HasPair(text, "<Header>", "</Header>") ? fixed : std::string();
    const std::string bodySum = HasPair(text, "<Body>", "</Body>") ? fixed : std::string();
    // Built from the two sums above, so it has to be computed after them.
    const std::string wholeSum = CBCString::GetFixedChecksumText(headerSum, bodySum);
    return storedHeader == headerSum && storedBody == bodySum && storedWhole == wholeSum;
}

// ---- Tag-text form -------------------------------------------------------------

bool CUnitset::Load(const CString& path) {
    std::string text;
    // The marker's verdict is only recorded; loading goes on whatever it is.
    VerifyTextChecksum(path, text);
    if (text.empty()) {
        // LoadFromText, which otherwise does the clearing, is not reached on this path, and a
        // failed load must not leave the previous rules in the set.
        Clear();
        return Fail(FormatString(L"The rules file \"%s\" cannot be read or is empty.", path));
    }
    return LoadFromText(text, path);
}

bool CUnitset::LoadFromText(const std::string& text, const CString& path) {
    Clear();
    // Worked out here as well, so that a set loaded straight from text also has its verdict.
    m_bChecksumVerified = HasSoundIntegrityMarker(text);

    const CString fileName = CBCString::FileNameFromPath(path);
    CString nameTitle, nameAuthor, nameVersion;
    SplitDocumentFileName(fileName, &nameTitle, &nameAuthor, &nameVersion);

    CBCXMLDocument doc;
    doc.Parse(text);
    const CBCXMLItem* unitset = Child(&doc.GetRoot(), "Unitset");
    if (!unitset) return Fail(FormatString(L"\"%s\" holds no rules set (no Unitset element).", fileName));

    // Set only once a Unitset element is found; the failures above leave before the path is
    // stored.
    m_strFullPath = path;

    if (const CBCXMLItem* header = Child(unitset, "Header")) {
        m_strTitle = ChildText(header, "Title");
        m_strAuthor = ChildText(header, "Author");
        m_strFileUID = ChildText(header, "FileUID");
        m_strVersion = ChildText(header, "Version");
        m_strAppVersion = ChildText(header, "AppVersion");
        // Title and version must equal the header exactly. The author may differ in one case: a
        // file name whose author part is "(local)" goes with any header author.
        if (nameTitle != m_strTitle || nameVersion != m_strVersion ||
            (nameAuthor != L"(local)" && nameAuthor != m_strAuthor)) {
            return Fail(FormatString(L"The file name \"%s\" does not match its header (title \"%s\", author \"%s\", "
                                     L"version \"%s\").",
                                     fileName, m_strTitle, m_strAuthor, m_strVersion));
        }
        // Must run before the default resources are added, because it fills the unitsubset names
        // they are made from.
        ReadTextHeader(header);
        AddDefaultStartingResources();
    }

    // A missing Body is not reported by itself; it leaves the set without templates, which the
    // check at the end reports.
    if (const CBCXMLItem* body = Child(unitset, "Body"); body && !ReadTextBody(body)) {
        // Too many types already left a message of its own. An empty one means that adding a type
        // was refused, and only then is the general message used, so the more exact reason is not
        // overwritten.
        if (m_strLoadError.IsEmpty())
            Fail(FormatString(L"\"%s\" holds a unit type id too large to number the next type.", fileName));
        return false;
    }
    // Runs after the whole body, when the units and buildings are all in the set.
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
    for (const CBCXMLItem* name : Children(Child(header, "Unitsubsets"), "Unitsubset"))
        m_unitsubsetNames.push_back(ItemText(name));
}

// Gives every unitsubset the same amount of each default good: two unitsubsets and four goods make
// eight entries of 100. Without unitsubset names nothing is added.
void CUnitset::AddDefaultStartingResources() {
    for (const CString& unitsubset : m_unitsubsetNames)
        for (const wchar_t* good : kDefaultStartingGoods)
            m_startingResources.push_back({unitsubset, good, kDefaultStartingAmount});
}

// Adds one block's entries to the set's shared lists, each tagged with its unitsubset. Values are
// kept as plain text and not looked up, since this runs before units, buildings and technologies
// are read. Other tags are passed over.
void CUnitset::ReadTextUnitsubsetBlock(const CBCXMLItem* block, const CString& unitsubset) {
    if (const CBCXMLItem* free = Child(block, "Free")) {
        for (const auto& child : free->GetChildren()) {
            const std::string& tag = child->GetTag();
            CUnitsubsetValue entry{unitsubset, CString(child->GetValue())};
            // Unit and Unit-Coastal share one list; only Unit-Landlocked is kept apart.
            if (tag == "Tech") m_freeTechnologies.push_back(entry);
            else if (tag == "Unit" || tag == "Unit-Coastal") m_freeUnits.push_back(entry);
            else if (tag == "Unit-Landlocked") m_freeLandlockedUnits.push_back(entry);
        }
    }
    if (const CBCXMLItem* initial = Child(block, "InitialCanBuild")) {
        for (const auto& child : initial->GetChildren()) {
            const std::string& tag = child->GetTag();
            CUnitsubsetValue entry{unitsubset, CString(child->GetValue())};
            // The Unit tag means a different list here than it does under Free.
            if (tag == "Unit") m_initialUnits.push_back(entry);
            else if (tag == "Building") m_initialBuildings.push_back(entry);
        }
    }
}

// A second pass over the combat types, because a type may name one that comes later in the
// document. It therefore has to run after the last of them is added. A name that is not found
// leaves the type's id as it was.
void CUnitset::ResolveLandedOrDockedNames() {
    for (const auto& type : m_combatTypes) {
        if (type->GetLandedOrDockedType().IsEmpty()) continue;
        if (const CCombatUnitType* named = FindCombatUnitType(type->GetLandedOrDockedType()))
            type->SetLandedOrDockedId(named->GetId());
    }
}

// Adds a unit template together with the build option that offers it, so the two lists stay in
// step.
void CUnitset::AddTemplateWithOption(std::unique_ptr<CUnitTemplate> unit, int index) {
    unit->m_iIndex = index;
    auto option = std::make_unique<CBuildOption>(this, CBuildOption::kUnit);
    // The option must get its pointer before the move below, after which unit is null. The option
    // does not own the template; the set does.
    option->SetUnitTemplate(unit.get());
    AddUnitTemplate(std::move(unit));
    AddBuildOption(std::move(option));
}

void CUnitset::AddBuildingWithOption(std::unique_ptr<CBuildingDescription> building) {
    auto option = std::make_unique<CBuildOption>(this, CBuildOption::kBuilding);
    // As with templates, the pointer is taken while building still holds the object.
    option->SetBuilding(building.get());
    AddBuilding(std::move(building));
    AddBuildOption(std::move(option));
}

void CUnitset::AddMoneyBuildOption() {
    AddBuildOption(std::make_unique<CBuildOption>(this, CBuildOption::kMoney, CBuildOption::kMoneyName));
}

// Needs the complete tree and all technologies, since it walks both lists. The leaf counts are
// started only at nodes without a parent.
void CUnitset::FinishTechnologies() {
    for (const auto& node : m_techTreeNodes)
        if (!node->m_pParent) node->ComputeLeafCounts();
    for (const auto& tech : m_technologies) tech->ComputeTotalCost();
}

// Reads the body section by section in an order that later steps depend on. Only the unit types
// can make it fail; what was added before a failure stays in the set, and the caller reports the
// load as failed.
bool CUnitset::ReadTextBody(const CBCXMLItem* body) {
    m_fProportionValue = 0.5f;

    if (const CBCXMLItem* subsets = Child(body, "UnitSubsets")) {
        // AllSubsets normally has no Name, which gives its entries the empty unitsubset.
        if (const CBCXMLItem* all = Child(subsets, "AllSubsets")) ReadTextUnitsubsetBlock(all, ChildText(all, "Name"));
        for (const CBCXMLItem* block : Children(subsets, "Subset")) ReadTextUnitsubsetBlock(block, ChildText(block, "Name"));
    }

    const auto combatTypes = Children(Child(body, "CombatUnitTypes"), "CombatUnitType");
    const auto movementTypes = Children(Child(body, "MovementUnitTypes"), "MovementUnitType");
    // Both counts are checked before the first type is added. Exactly kMaxUnitTypes of either kind
    // still passes.
    if (combatTypes.size() > kMaxUnitTypes || movementTypes.size() > kMaxUnitTypes) return Fail(TooManyUnitTypes());
    for (const CBCXMLItem* element : combatTypes) {
        auto type = std::make_unique<CCombatUnitType>();
        type->ReadXML(*element);
        // A refusal may come without a message, which LoadFromText then supplies.
        if (!AddCombatUnitType(std::move(type))) return false;
    }
    ResolveLandedOrDockedNames();

    for (const CBCXMLItem* element : movementTypes) {
        auto type = std::make_unique<CMovementUnitType>();
        type->ReadXML(*element);
        if (!AddMovementUnitType(std::move(type))) return false;
    }

    for (const CBCXMLItem* element : Children(Child(body, "UnitCategories"), "Cat")) {
        auto category = std::make_unique<CUnitCategory>();
        category->ReadXML(element);
        AddUnitCategory(std::move(category));
    }

    // The setter is a parameter because cities, resources, airfields and unit defaults list their
    // special ranges in the same form but store them in different places.
    auto readRanges = [](const CBCXMLItem* element, auto set) {
        for (const CBCXMLItem* range : Children(element, "SpecialViewRange"))
            set(ChildText(range, "UnitTag"), ChildFloat(range, "Range"));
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
        // The text form gives the airfield cost as one number, which is stored as an amount of
        // Money.
        SetAirfieldCost(L"Money", ChildFloat(airfield, "Cost"));
        m_fAirfieldViewRange = ChildFloat(airfield, "DefaultViewRange");
        readRanges(airfield, [this](const CString& tag, float r) { SetAirfieldViewRange(tag, r); });
    }
    if (const CBCXMLItem* defaults = Child(body, "UnitDefaults"))
        readRanges(defaults, [this](const CString& tag, float r) { SetUnitDefaultViewRange(tag, r); });

    // Added before units and buildings, so the money option comes ahead of theirs in the list and
    // in its id.
    AddMoneyBuildOption();
    if (const CBCXMLItem* units = Child(body, "Units")) {
        // Counts Unit elements only: a Unit, some other tag and another Unit give the indexes 0
        // and 1.
        int index = 0;
        for (const auto& child : units->GetChildren()) {
            if (child->GetTag() != "Unit") continue;
            auto unit = std::make_unique<CUnitTemplate>(this);
            unit->ReadXML(*child, this);
            AddTemplateWithOption(std::move(unit), index++);
        }
    }
    // This step and the next work on the set's templates as a whole, so they wait until the last
    // one is added.
    NumberUnitTemplates();
    MarkHardToSeeWaterUnits();

    for (const CBCXMLItem* element : Children(Child(body, "Buildings"), "Building")) {
        auto building = std::make_unique<CBuildingDescription>(this);
        building->ReadXML(element);
        AddBuildingWithOption(std::move(building));
    }

    // Militia units are kept as names in document order, and repeated names stay repeated.
    for (const CBCXMLItem* unit : Children(Child(body, "Militia"), "Unit")) m_militia.push_back(ItemText(unit));

    for (const CBCXMLItem* element : Children(Child(body, "Technology"), "TechDesc")) {
        auto tech = std::make_unique<CTechnologyDesc>(this);
        tech->ReadXML(element);
        AddTechnology(std::move(tech));
    }

    for (const CBCXMLItem* element : Children(Child(body, "TechTree"), "Tech"))
        CTechTreeNode::Create(this, nullptr)->ReadXML(element);
    // Has to follow both loops above: run earlier, it would miss the nodes and technologies not
    // yet read.
    FinishTechnologies();

    for (const CBCXMLItem* element : Children(Child(body, "AnalysisSet"), "Analysis")) {
        auto set = std::make_unique<CAnalysisUnitTemplateList>();
        set->ReadXML(element);
        AddAnalysisSet(std::move(set));
    }
    return true;
}
