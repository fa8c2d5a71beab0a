/*
 * Turns a city's production state into strings, colours and label positions for the city dialog.
 * The functions take the city by const reference and return finished values, so a caller can ask
 * for them in any order. Numbers come from the city, the rules records and, for food and oil, the
 * national figures; wording comes from the language table. Improvement rows compare national
 * capacity with what is used and what is queued in the player's other cities. The summary is laid
 * out with a running y, which is handed back at the end so the caller knows the height used.
 */
#include "ui/ingame/CityProductionTexts.h"

#include <algorithm>

#include "core/LanguageTable.h"
#include "objects/City.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/Unitset.h"
#include "toolkit/BCButton.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/NationalFigures.h"
#include "world/WorldDesc.h"

namespace citytexts {
namespace {

CString Text(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// The arguments go through a C variable argument list, which checks nothing: strings must be
// passed as GetString() pointers, and the count, order and types must match the format, translated
// formats included.
CString Formatted(const CString& format, auto... args) {
    CString s;
    s.Format(format.GetString(), args...);
    return s;
}

double D(float v) { return static_cast<double>(v); }

// Whether the city's queue holds the option (by its internal name).
bool IsQueued(const CCity& city, const CString& name) { return city.HasBuildOrder(name); }

// Food or oil headroom an improvement would use: what the nation has over
// what its buildings and those queued elsewhere take, within the building's cap.
SEffect HeadroomEffect(int have, int used, float planned, float cap, const CString& format) {
    // With 10 available, 4 used, 2 planned and a cap of 5, the value is 4 and the square is
    // yellow; with nothing planned it is 6, cut to 5, and the square turns green. The callers pass
    // a cap above zero, which clamp needs as its upper bound.
    float value = static_cast<float>(have) - (static_cast<float>(used) + planned);
    value = std::clamp(value, 0.0f, cap);
    // Truncated, so 0.9 shows as 0 and gets the red square. The square is chosen from this shown
    // number, so the text and the colour agree.
    const int shown = static_cast<int>(value);
    SEffect effect;
    effect.text = Formatted(format, shown);
    const wchar_t* file = L"Data\\Images\\SquareYellow.bmp";
    // The 0.1 slack keeps a small rounding error in the cap from denying a full result its green
    // square.
    if (static_cast<float>(shown) >= cap - 0.1f)
        file = L"Data\\Images\\SquareGreen.bmp";
    else if (shown == 0)
        file = L"Data\\Images\\SquareRed.bmp";
    effect.square = InGamePicture(file);
    return effect;
}

// The sum of a building value over the buildings queued in the player's other cities.
float PlannedElsewhere(const CWorldDesc& world, const CCity& city, int player, float CBuildingDescription::*value) {
    // The member pointer lets one walk serve both the food and the oil value. The given city is
    // skipped, so its own queue does not reduce the headroom shown for it.
    float planned = 0.0f;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        const auto* other = dynamic_cast<const CCity*>(poi);
        if (!other || other == &city || other->GetOwner() != player) continue;
        std::vector<const CBuildingDescription*> queued;
        other->CollectQueuedBuildings(queued);
        // Each queued building adds its full value, whatever its progress.
        for (const CBuildingDescription* q : queued) planned += q->*value;
    }
    return planned;
}

}  // namespace

// Money shows half the city's production as income, so a production of 5 reads "$2.5 / turn".
CString OptionTitle(const CCity& city, const CBuildOption& option, bool old) {
    CString title = option.GetDisplayName();
    if (option.IsMoney())
        title += Formatted(Text(441, L" ($%1.1f / turn)"), D(city.GetProduction(true, true) * 0.5f));
    if (old) title += Text(442, L" (OLD)");
    // Measured only after the suffixes are on, since they can push the title over the limit. The
    // replacement hits brackets in the display name as well as those in the suffixes.
    if (GetTextWidth(title, nullptr) >= kTitleBreakWidth) title.Replace(L"(", L"\n(");
    return title;
}

CString OptionTurns(const CCity& city, const CBuildOption& option) {
    if (option.IsMoney()) return CString();
    // Production is asked for this particular option, since unit-type bonuses can make it differ
    // from the city's general figure. A cost of 20 at 4 per turn gives "5.0".
    const float production = city.GetProductionForBuildItem(&option, true);
    const CString turns = Formatted(CString(L"%0.1f"), D(option.GetProductionCost() / production));
    const CString name = option.GetName();
    const CBuildCompletion* completion = city.FindBuildCompletionByName(name);
    CString text;
    // With 2 turns left on a stored completion and 5 for a fresh build, the row reads "2.0/5.0
    // Turns". Once the item is in the queue, only the fresh figure is shown here.
    if (completion && !IsQueued(city, name)) text = Formatted(CString(L"%0.1f/"), D(completion->GetTurnsToComplete(city)));
    return text + turns + Text(444, L" Turns");
}

SBonus OptionBonus(const CCity& city, const CBuildOption& option) {
    SBonus bonus;
    const float population = city.GetPopulation();
    // Population is the divisor below, so a city without any gets the empty bonus.
    if (population <= 0.0f) return bonus;
    const float ratio = city.GetProductionForBuildItem(&option, true) / population;
    if (ratio >= 0.99f && ratio <= 1.01f) return bonus;
    // A ratio of 1.25 gives "25% Bonus" in green and 0.8 gives "-20%" in red. The minus sign comes
    // from the number itself, and the loss carries no word.
    const float p = (ratio - 1.0f) * 100.0f;
    if (p > 0.0f) {
        bonus.text = Formatted(CString(L"%1.0f%% %s"), D(p), Text(2078, L"Bonus").GetString());
        bonus.colour = RGB(100, 180, 100);
    } else if (p < 0.0f) {
        bonus.text = Formatted(CString(L"%1.0f%%"), D(p));
        bonus.colour = RGB(180, 40, 40);
    }
    return bonus;
}

std::vector<SEffect> ImprovementEffects(const CCity& city, const CBuildingDescription& b, const CWorldDesc* world,
                                        int player) {
    std::vector<SEffect> effects;
    const float population = city.GetPopulation();
    // Headroom is worked out only while the city has none of this building; the same condition
    // guards the oil effect below.
    if (world && b.m_fLandFoodProductionUptoDouble > 0.0f && city.CountBuildings(b) == 0) {
        const SNationalFigures figures = GetNationalFigures(*world, player);
        const float planned = PlannedElsewhere(*world, city, player, &CBuildingDescription::m_fLandFoodProductionUptoDouble);
        effects.push_back(HeadroomEffect(figures.landFood, figures.fertilizerFood, planned,
                                         b.m_fLandFoodProductionUptoDouble, Text(445, L"+%d Food")));
    }
    if (world && b.m_fOilProductionUptoDouble > 0.0f && city.CountBuildings(b) == 0) {
        const SNationalFigures figures = GetNationalFigures(*world, player);
        const float planned = PlannedElsewhere(*world, city, player, &CBuildingDescription::m_fOilProductionUptoDouble);
        effects.push_back(HeadroomEffect(figures.oilFields, figures.refineryOil, planned, b.m_fOilProductionUptoDouble,
                                         Text(446, L"+%d Oil")));
    }
    // The flat part and the population part are merged into one figure: population 6 at 0.5 each
    // plus a flat 2 reads "+5.0". These rows leave the square null.
    if (b.m_fProductionBonus > 0.0f || b.m_fProductionBonusTimesPopulation > 0.0f)
        effects.push_back({Formatted(Text(447, L"+%2.1f Production"),
                                     D(population * b.m_fProductionBonusTimesPopulation + b.m_fProductionBonus))});
    if (b.m_fGroundUnitProductionBonusXPopulation > 0.0f)
        effects.push_back({Formatted(Text(448, L"+%2.1f Ground-Unit Production"),
                                     D(population * b.m_fGroundUnitProductionBonusXPopulation))});
    if (b.m_fAirUnitProductionBonusXPopulation > 0.0f)
        effects.push_back({Formatted(Text(2510, L"+%2.1f Air-Unit Production"),
                                     D(population * b.m_fAirUnitProductionBonusXPopulation))});
    if (b.m_fSeaUnitProductionBonusXPopulation > 0.0f)
        effects.push_back({Formatted(Text(449, L"+%2.1f Sea-Unit Production"),
                                     D(population * b.m_fSeaUnitProductionBonusXPopulation))});
    if (b.m_fCityOilConsumptionReduction > 0.0f) {
        // A city cannot save more oil than it burns: population 4 at 0.5 each uses 2.0, so a
        // reduction of 5 is shown as 2.0. Without a unit set the usage counts as 0.
        const float oil = b.m_pUnitset ? population * b.m_pUnitset->GetCityOilConsumption() : 0.0f;
        effects.push_back({Formatted(Text(450, L"-%2.1f Oil Consumption"),
                                     D(std::min(oil, b.m_fCityOilConsumptionReduction)))});
    }
    return effects;
}

CString JoinEffects(const std::vector<SEffect>& effects) {
    CString joined;
    for (const SEffect& e : effects) {
        // The comma goes in only once something has been joined; the squares play no part here.
        if (!joined.IsEmpty()) joined += L", ";
        joined += e.text;
    }
    return joined;
}

CString QueueEntryTurns(const CCity& city, int index) {
    if (city.GetBuildOrderCost(index) <= 0.0f) return CString();
    const float total = city.GetBuildOrderTurns(index);
    const float remaining = city.GetBuildOrderTurnsRemaining(index);
    // An untouched entry shows one number; one with 3 of 5 turns left reads "3.0/5.0 Turns".
    const CString turns = total == remaining ? Formatted(CString(L"%0.1f"), D(total))
                                             : Formatted(CString(L"%0.1f/%0.1f"), D(remaining), D(total));
    return turns + Text(444, L" Turns");
}

std::vector<SSummaryLine> CitySummaryLines(const CCity& city, bool resources, float oilPerPopulation,
                                           float foodPerPopulation, int& bottom) {
    std::vector<SSummaryLine> lines;
    const float population = city.GetPopulation();
    lines.push_back({62, 45, Formatted(Text(451, L"Population: %1.2f"), D(population))});
    lines.push_back({62, 63, Text(476, L"Consumption:")});
    // The y where the consumption block ends: 78 with only its heading, 108 once the oil and food
    // lines are in. The production block is placed relative to it.
    int base = 78;
    if (resources) {
        lines.push_back({72, 78, Formatted(CString(L"%s %2.1f"), Text(145, L"Oil:").GetString(),
                                           D(population * oilPerPopulation))});
        lines.push_back({72, 93, Formatted(CString(L"%s %2.1f"), Text(146, L"Food:").GetString(),
                                           D(population * foodPerPopulation))});
        base = 108;
    }
    lines.push_back({62, base + 3, Text(463, L"Production:")});
    lines.push_back({72, base + 18, Formatted(Text(451, L"Population: %1.2f"), D(population))});
    lines.push_back({72, base + 33, Formatted(Text(2173, L"Refugees (non-usable population): %1.2f"),
                                              D(city.GetRefugees()))});
    int y = base + 48;
    // Collects population, building bonuses and cargo, and is the base for the two percentage
    // bonuses below.
    float total = population;
    for (const CBuildingDescription* b : city.GetBuildings()) {
        const float v = population * b->m_fProductionBonusTimesPopulation + b->m_fProductionBonus;
        if (v > 0.0f) {
            lines.push_back({72, y, Formatted(Text(454, L"%s Production Bonus: %+2.1f"),
                                              b->m_strExternalName.GetString(), D(v))});
            y += 15;
        }
        // Added outside the test, so a value that gets no line still counts towards the total.
        total += v;
    }
    const float cargo = city.GetCargoProductionBonus();
    if (cargo > 0.0f) {
        lines.push_back({72, y, Formatted(Text(458, L"Cargo Production Bonus: %+2.1f"), D(cargo))});
        y += 15;
        total += cargo;
    }
    const float m = city.GetPlayerProductionBonus();
    if (m != 1.0f) {
        // Both percentages apply to the same total and do not compound: on a total of 10, a factor
        // of 1.2 shows +2.0 and a resource factor of 0.9 shows -1.0.
        lines.push_back({72, y, Formatted(Text(459, L"Player Production Bonus (%+1.0f%%): %+2.1f"),
                                          D((m - 1.0f) * 100.0f), D((m - 1.0f) * total))});
        y += 15;
    }
    const float r = city.GetResourceProductionBonus();
    if (r != 1.0f) {
        lines.push_back({72, y, Formatted(Text(2386, L"Resource-Based Production Bonus (%+1.0f%%): %+2.1f"),
                                          D((r - 1.0f) * 100.0f), D((r - 1.0f) * total))});
        y += 15;
    }
    // Taken from the city's own calculation and not from the lines above, so a new bonus in the
    // city needs its own line here to keep the breakdown complete.
    lines.push_back({62, y, Formatted(Text(460, L"Total Production: %0.1f"), D(city.GetProduction(true, true)))});
    y += 18;
    for (const CBuildingDescription* b : city.GetBuildings()) {
        // Built anew for each building, so the lines come out grouped by building, in ground, sea,
        // air order.
        const struct {
            float value;
            int id;
            const wchar_t* english;
        } kinds[] = {
            {b->m_fGroundUnitProductionBonusXPopulation, 455, L"Ground-Unit Production Bonus: %+2.1f"},
            {b->m_fSeaUnitProductionBonusXPopulation, 456, L"Sea-Unit Production Bonus: %+2.1f"},
            {b->m_fAirUnitProductionBonusXPopulation, 457, L"Air-Unit Production Bonus: %+2.1f"},
        };
        for (const auto& k : kinds) {
            if (k.value <= 0.0f) continue;
            lines.push_back({72, y, Formatted(Text(k.id, k.english), D(population * k.value))});
            y += 15;
        }
    }
    // Each line has already moved y past itself, so this is the first free position.
    bottom = y;
    return lines;
}

}  // namespace citytexts
