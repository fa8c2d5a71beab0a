/*
 * Parses name files into templates tagged with flags and categories, then draws random names from
 * them that are not yet taken. Lines starting with "*" set the current flags, categories or
 * ordinal text, and each template line copies the flags and categories in force at that point.
 * Generate filters these entries, fills the placeholders and compares the result with the names in
 * use. The getters load the two program lists through call_once, so callers need no separate load
 * call first.
 */
#include "rules/NameLists.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "core/BCString.h"
#include "core/FileHelpers.h"
#include "platform/Random.h"
#include "rules/UnitImageEnvironment.h"

namespace {

const wchar_t kNumber[] = L"[100NUMBER]";
const wchar_t kOrdinal[] = L"[100TH]";

// Fields of a comma list: ",," gives an empty field, a trailing "," none.
std::vector<CString> SplitFields(CString rest) {
    std::vector<CString> fields;
    // The loop ends only once TextAfter returns an empty text: "a,,b" gives three fields, "a,b,"
    // gives two.
    while (!rest.IsEmpty()) {
        fields.push_back(CBCString::TextBefore(rest, L","));
        rest = CBCString::TextAfter(rest, L",");
    }
    return fields;
}

void AddUnique(std::vector<CString>& list, const CString& text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

bool Contains(const std::vector<CString>& list, const CString& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool HasPlaceholder(const CString& text) { return text.Find(kOrdinal) >= 0 || text.Find(kNumber) >= 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Reading

void CNameList::Parse(const CString& text) {
    // A line ends at each line feed; the character before it is taken for the
    // carriage return of CR LF and dropped, whatever it is. Text after the last
    // line feed is not a line.
    int start = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] != L'\n') continue;
        // In "ab" CR LF the line feed is at index 3, so the length is 3 - 1 - 0 = 2. A blank CR LF
        // line gives 0 and a bare line feed -1; both are skipped.
        const int length = i - 1 - start;
        if (length > 0) AddLine(text.Mid(start, length));
        start = i + 1;
    }
}

bool CNameList::LoadFile(const CString& path) {
    // An empty result also stands for a file that could not be read; both
    // give no entries.
    const CString text = ReadUnicodeTextFile(path);
    if (text.IsEmpty()) return false;
    Parse(text);
    return true;
}

void CNameList::AddLine(const CString& line) {
    if (CBCString::StartsWith(line, L"*")) {
        if (CBCString::StartsWith(line, L"*Flag=")) {
            // Replaces the flags for the templates that follow but leaves the current categories
            // in force.
            m_currentFlags = SplitFields(line.Mid(6));
        } else if (m_bWithCategories && CBCString::StartsWith(line, L"*Category=")) {
            m_currentCategories = SplitFields(line.Mid(10));
        } else if (CBCString::StartsWith(line, L"*Keyword [100TH]=")) {
            // 17 is the length of the prefix. A later keyword line replaces the ordinal template,
            // while its pairs are added behind the earlier ones.
            const CString rest = line.Mid(17);
            m_strOrdinalTemplate = CBCString::TextBefore(rest, L",");
            for (const CString& field : SplitFields(CBCString::TextAfter(rest, L",")))
                m_ordinalPairs.emplace_back(CBCString::TextBefore(field, L"="), CBCString::TextAfter(field, L"="));
        }
        return;
    }
    if (CBCString::StartsWith(line, L"//")) return;
    // Templates ahead of the first "*Flag=" line get no flags, so Generate can't pick them.
    CUnitNameItem item;
    for (const CString& flag : m_currentFlags) AddUnique(item.m_flags, flag);
    if (m_bWithCategories)
        for (const CString& category : m_currentCategories) AddUnique(item.m_categories, category);
    item.m_strTemplate = line;
    m_entries.push_back(std::move(item));
}

// ---------------------------------------------------------------------------
// Generating

CString RandomNumberText() { return FormatString(L"%d", qel::Rand() % 100 + 1); }

// Pairs are compared with the whole text, not with parts of it. With the template "[100NUMBER]th",
// a draw of 21 gives "21th"; a pair "21th=21st" turns it into "21st", while "1th=1st" leaves it
// alone. A later pair sees the text as rewritten by earlier ones.
CString CNameList::MakeOrdinalText() const {
    CString text = m_strOrdinalTemplate;
    text.Replace(kNumber, RandomNumberText());
    for (const CStringAndString& pair : m_ordinalPairs)
        if (text == pair.m_strFirst) text = pair.m_strSecond;
    return text;
}

CString CNameList::FillTemplate(const CString& templateText) const {
    CString name = templateText;
    // The Find tests avoid spending a random draw on a placeholder that is absent. The ordinal
    // text draws its own number, so it may differ from the one put in for "[100NUMBER]".
    if (name.Find(kOrdinal) >= 0) name.Replace(kOrdinal, MakeOrdinalText());
    if (name.Find(kNumber) >= 0) name.Replace(kNumber, RandomNumberText());
    return name;
}

CString CNameList::Generate(const CString& flagTitle, const CString& category,
                            const std::vector<CString>& namesInUse) const {
    const std::unordered_set<CString> used(namesInUse.begin(), namesInUse.end());
    std::vector<const CUnitNameItem*> forFlag, forAll;
    for (const CUnitNameItem& item : m_entries) {
        if (m_bWithCategories && !Contains(item.m_categories, category)) continue;
        // An entry that lists both the flag and "*" enters both groups and so can be drawn in
        // either round.
        if (Contains(item.m_flags, flagTitle)) forFlag.push_back(&item);
        if (Contains(item.m_flags, L"*")) forAll.push_back(&item);
    }
    // Templates for any nation are tried only after the flag's own have failed. Picks may hit the
    // same template again, so an empty result doesn't prove that every name is taken.
    for (const auto* candidates : {&forFlag, &forAll}) {
        for (int pick = 0; pick < 10; ++pick) {
            if (candidates->empty()) break;
            const CString& templateText =
                (*candidates)[static_cast<size_t>(qel::Rand()) % candidates->size()]->m_strTemplate;
            // Without a placeholder the text comes out the same each time, so one try is enough.
            // With one, a round makes at most 10 * 5 = 50 attempts.
            const int tries = HasPlaceholder(templateText) ? 5 : 1;
            for (int t = 0; t < tries; ++t) {
                CString name = FillTemplate(templateText);
                if (!used.contains(name)) return name;
            }
        }
    }
    return CString();
}

// ---------------------------------------------------------------------------
// The program's two lists

namespace {

CNameList g_airfieldNames(false);
CNameList g_unitNames(true);
std::once_flag g_airfieldNamesOnce;
std::once_flag g_unitNamesOnce;

// A player without settings gets an empty title; the "*" templates can still provide a name.
CString FlagTitleOf(const INameListWorld& world, int player) {
    CString flagName;
    if (!world.GetPlayerFlagName(player, flagName)) return CString();
    return CBCString::FileTitleFromPath(flagName);
}

void DropEmpty(std::vector<CString>& names) {
    names.erase(std::remove_if(names.begin(), names.end(), [](const CString& n) { return n.IsEmpty(); }),
                names.end());
}

}  // namespace

// A missing or unreadable file leaves the list empty for the rest of the run.
void LoadAirfieldNames() {
    // A concurrent first caller waits here until loading has finished, which is why the getters
    // can hand out the list without a lock.
    std::call_once(g_airfieldNamesOnce,
                   [] { g_airfieldNames.LoadFile(qel::ResolveProgramPath(L"Data\\AirfieldNames.txt")); });
}

void LoadUnitNames() {
    std::call_once(g_unitNamesOnce, [] { g_unitNames.LoadFile(qel::ResolveProgramPath(L"Data\\UnitNames.txt")); });
}

const CNameList& GetAirfieldNameList() {
    LoadAirfieldNames();
    return g_airfieldNames;
}

const CNameList& GetUnitNameList() {
    LoadUnitNames();
    return g_unitNames;
}

CString MakeAirfieldOrdinalText() { return GetAirfieldNameList().MakeOrdinalText(); }
CString MakeUnitOrdinalText() { return GetUnitNameList().MakeOrdinalText(); }

CString GenerateAirfieldName(const INameListWorld& world, int player) {
    const CNameList& list = GetAirfieldNameList();
    const CString flagTitle = FlagTitleOf(world, player);
    std::vector<CString> used;
    world.CollectAirfieldNames(used);
    DropEmpty(used);
    // The category is left empty because this list was built without categories and Generate skips
    // that test.
    return list.Generate(flagTitle, CString(), used);
}

CString GenerateUnitName(const INameListWorld& world, int player, CString category) {
    const CNameList& list = GetUnitNameList();
    const CString flagTitle = FlagTitleOf(world, player);
    std::vector<CString> used;
    world.CollectUnitNames(player, used);
    DropEmpty(used);
    return list.Generate(flagTitle, category, used);
}
