/*
 * Turns build-item names into costs, saved progress and turns for a city. Costs come from
 * GetBuildOption, which searches the current unit set on every call, so no option is cached here
 * and a change of unit set takes effect at once. For a queue entry the functions build on each
 * other: accumulated points give the remaining points, and these over the city's production give
 * the turns.
 */
#include "rules/BuildCompletion.h"

#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "rules/BuildCity.h"
#include "rules/BuildOption.h"
#include "rules/RecordReading.h"
#include "rules/RulesBuildContext.h"
#include "rules/Unitset.h"

namespace {
// What a city gives an item when it gives nothing.
constexpr float kTurnsWithoutProduction = 1000.0f;

// An unknown name gives 0 just as money does, and callers take 0 as "nothing to pay".
float CostOf(const CString& name) {
    const CBuildOption* option = GetBuildOption(name);
    return option ? option->GetProductionCost() : 0.0f;
}
}  // namespace

void CBuildCompletion::Write(CByteStream& stream) const {
    stream.WriteAnsiString(m_strName);
    stream.WriteFloat(m_fAccumulatedProduction);
}

bool CBuildCompletion::Read(CByteStream& stream) {
    m_strName = qel::rules::ReadText(stream, true);
    m_fAccumulatedProduction = stream.GetFloat();
    // The overrun test comes after both fields have been overwritten, so false does not mean the
    // old values were kept.
    return !stream.HasOverrun();
}

CBuildOption* CBuildCompletion::GetBuildOption() const { return ::GetBuildOption(m_strName); }

float CBuildCompletion::GetFractionComplete() const {
    float cost = CostOf(m_strName);
    if (cost <= 0.0f) return 0.0f;
    return m_fAccumulatedProduction / cost;
}

float CBuildCompletion::GetTurnsToComplete(const qel::IBuildCity& city) const {
    float cost = CostOf(m_strName);
    if (cost <= 0.0f) return 0.0f;
    float production = city.GetProduction(true, true);
    // Written as a negation so that a NaN production also ends here and not in the division.
    if (!(production > 0.0f)) return kTurnsWithoutProduction;
    // A cost of 120 with 30 put in at 20 points per turn leaves 4.5 turns; the result is not
    // rounded.
    return (cost - m_fAccumulatedProduction) / production;
}

CBuildOption* GetBuildOption(const CString& name) {
    const IRulesBuildContext* context = qel::GetRulesBuildContext();
    const CUnitset* unitset = context ? context->GetCurrentUnitset() : nullptr;
    return unitset ? unitset->FindBuildOption(name) : nullptr;
}

float GetBuildOptionTurns(const CString& name, const qel::IBuildCity& city) {
    const CBuildOption* option = GetBuildOption(name);
    float cost = option ? option->GetProductionCost() : 0.0f;
    if (cost == 0.0f) return 0.0f;
    // Takes the full cost and ignores saved progress: 120 at 20 points per turn is 6 turns.
    // Production is the city's figure for this item, not the general one GetTurnsToComplete uses.
    float production = city.GetProductionForBuildItem(option, true);
    return production > 0.0f ? cost / production : kTurnsWithoutProduction;
}

CString GetBuildItemDisplayName(const CString& name) {
    if (name == CBuildOption::kMoneyName) return GetLanguageText(98, L"Money");
    return name;
}

float GetAccumulatedProduction(int entry, const qel::IBuildCity& city) {
    if (entry < 0 || entry >= city.GetBuildQueueCount()) return 0.0f;
    CString name = city.GetBuildQueueItem(entry);
    if (name == CBuildOption::kMoneyName) return 0.0f;
    // In a queue of A, B, A the entry at 2 gets 0, because the A at 0 already claims the saved
    // points; otherwise they would be counted twice.
    for (int i = 0; i < entry; ++i)
        if (city.GetBuildQueueItem(i) == name) return 0.0f;
    const CBuildCompletion* completion = city.FindBuildCompletionByName(name);
    return completion ? completion->m_fAccumulatedProduction : 0.0f;
}

float GetRemainingProduction(int entry, const qel::IBuildCity& city) {
    if (entry < 0 || entry >= city.GetBuildQueueCount()) return 0.0f;
    CString name = city.GetBuildQueueItem(entry);
    // Money has no cost to work off, so a very large figure keeps it from looking finished: at 50
    // points per turn it reads as 20,000 turns.
    if (name == CBuildOption::kMoneyName) return 1000000.0f;
    // The small extra keeps a finished item from reading as no work at all.
    return CostOf(name) - GetAccumulatedProduction(entry, city) + 0.00001f;
}

float GetTurnsToBuildInCity(int entry, const qel::IBuildCity& city) {
    float remaining = GetRemainingProduction(entry, city);
    // A position outside the queue gives 0 and must leave here, before the city is asked for an
    // item at that index.
    if (remaining == 0.0f) return 0.0f;
    const CBuildOption* option = GetBuildOption(city.GetBuildQueueItem(entry));
    float production = city.GetProductionForBuildItem(option, true);
    return production > 0.0f ? remaining / production : kTurnsWithoutProduction;
}

void WriteNameAnsi(const CString& name, CByteStream& stream) { stream.WriteAnsiString(name); }

bool ReadNameAnsi(CString& name, CByteStream& stream) {
    name = qel::rules::ReadText(stream, true);
    return !stream.HasOverrun();
}
