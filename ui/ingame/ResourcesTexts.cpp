/*
 * Turns a resource key and figures worked out elsewhere into the text of a resource report, and
 * computes two capacity ratios. ResourceDescription picks the branch for the key, joins fixed
 * paragraphs from the language table, then appends the availability and the effects that the small
 * helpers format. Title and icon lookups use the same four English keys. The functions keep no
 * state of their own between calls. Several table texts serve as printf formats, so a replacement
 * text must keep the same conversions in the same order.
 */
#include "ui/ingame/ResourcesTexts.h"

#include <algorithm>

#include "core/LanguageTable.h"

namespace {


// Effect lines joined with line breaks; "Effects: None" when there are none.
CString Effects(const CString& lines) {
    if (lines.IsEmpty()) return GetLanguageText(2393, L"Effects: None");
    // The lines go in as an argument, not as part of the format, so the percent signs they already
    // contain are not read as conversions.
    return FormatString(GetLanguageText(2394, L"Effects:\n%s").GetString(), lines.GetString());
}

// Puts the break before a line rather than after it, so the list has no trailing break and stays
// empty until something is added.
void AddLine(CString& lines, const CString& line) {
    if (!lines.IsEmpty()) lines += L"\n";
    lines += line;
}

// Shows a multiplier as a signed change: 1.25 gives "+25.0%" and 0.9 gives "-10.0%".
CString ProductionLine(float factor) {
    return FormatString(GetLanguageText(2392, L"    %+2.1f%% Production Rate").GetString(), (factor - 1.0) * 100.0);
}

// The format ends in a line break, so the effects block that callers append starts on its own
// line.
CString Availability(const SResourceFigures& f) {
    return FormatString(GetLanguageText(2391, L"Availability: %s\n").GetString(), f.status.GetString());
}

CString GrowthLine(float g) {
    CString line = FormatString(GetLanguageText(2409, L"    %+1.2f%% Population Growth").GetString(), (g - 1.0) * 100.0);
    // The tests run upwards, so exactly 1.0 counts as slow growth with "+0.00%". Normal needs the
    // very float 1.002f ("+0.20%"); a value slightly off it lands in slow or faster.
    if (g < 1.0f) line += GetLanguageText(2410, L" (Population Decline)");
    else if (g < 1.002f) line += GetLanguageText(2411, L" (Slow Growth)");
    else if (g == 1.002f) line += GetLanguageText(2412, L" (Normal Growth)");
    else line += GetLanguageText(2413, L" (Faster Than Normal Growth)");
    return line;
}

}  // namespace

CString ResourceTitle(const CString& resource) {
    if (resource == L"Money") return GetLanguageText(98, L"Money");
    if (resource == L"Iron") return GetLanguageText(2, L"Iron");
    if (resource == L"Food") return GetLanguageText(3, L"Food");
    if (resource == L"Oil") return GetLanguageText(4, L"Oil");
    return resource;
}

const wchar_t* ResourceIcon(const CString& resource) {
    if (resource == L"Money") return L"Data\\Images\\Money-White.bmp";
    if (resource == L"Iron") return L"Data\\Images\\Iron-White64x48.bmp";
    if (resource == L"Oil") return L"Data\\Images\\Oil-White64x48.bmp";
    if (resource == L"Food") return L"Data\\Images\\Food-Grain-White64x48.bmp";
    // An unknown key has no icon, so callers must be ready for null.
    return nullptr;
}

CString ResourceDescription(const CString& resource, const SResourceFigures& f) {
    // The threshold's fraction is dropped, as the excess line counts whole units.
    const int threshold = static_cast<int>(f.excessThreshold);
    CString text, lines;
    if (resource == L"Money") {
        text = GetLanguageText(2387, L"Money is spent on researching new technologies, purchasing other resources, upgrading and "
                          L"repairing units, and building airfields.\n") +
               GetLanguageText(2388, L"Money shortages have no effects on the game.\n\n") +
               GetLanguageText(2389, L"Effects of money excess:\n") +
               FormatString(GetLanguageText(2390, L"%d+ = Excess.  Production rates increase.").GetString(), threshold) +
               L"\n\n" + Availability(f);
        if (f.moneyProduction != 1.0f) AddLine(lines, ProductionLine(f.moneyProduction));
        return text + Effects(lines);
    }
    // Iron returns fixed text only: no figure from f appears, and there is no availability or
    // effects block.
    if (resource == L"Iron")
        return GetLanguageText(2395, L"Iron is used to build new units, city improvements, airfields, upgrading and repairing "
                          L"units.\n\n") +
               GetLanguageText(2396, L"Effects of iron shortages:\n") +
               GetLanguageText(2397, L"0-25 = Shortage.  Production rates of iron-based items decrease.");
    if (resource == L"Oil") {
        text = GetLanguageText(2398, L"Oil is used by cities, airfields, and most units (but only when moving).\n\n") +
               GetLanguageText(2399, L"Effects of oil shortages and excess:\n") +
               GetLanguageText(2400, L"0-25 = Shortage.  Production rates of cities and airfields decrease.  Units that consume "
                          L"oil begin to slow down.\n") +
               FormatString(GetLanguageText(2401, L"%d+ = Excess.  Production rates of cities and airfields increase.").GetString(),
                            threshold) +
               L"\n\n" + Availability(f);
        if (f.oilProduction != 1.0f) AddLine(lines, ProductionLine(f.oilProduction));
        if (f.oilMovement != 1.0f)
            AddLine(lines, FormatString(GetLanguageText(2402, L"    %+2.1f%% Ground/Sea Unit Movement Rate").GetString(),
                                        (f.oilMovement - 1.0) * 100.0));
        // airLaunch is the fraction that still launches, so the line shows the remainder: 0.75
        // reads "25%".
        if (f.airLaunch != 1.0f)
            AddLine(lines, FormatString(GetLanguageText(2403, L"    %1.0f%% of Air Units won't Launch").GetString(),
                                        (1.0 - f.airLaunch) * 100.0));
        return text + Effects(lines);
    }
    if (resource == L"Food") {
        text = GetLanguageText(2404, L"Food is consumed by cities and units.\n\n") +
               GetLanguageText(2405, L"Effects of food shortages and excess:\n") +
               GetLanguageText(2406, L"0-10 = Critical.  City populations decline due to starvation.  Production rates "
                          L"decrease.\n") +
               GetLanguageText(2407, L"10-25 = Shortage.  City population growth is slowed.  Production rates decrease.\n") +
               FormatString(GetLanguageText(2408, L"%d+ = Excess.  City populations grow faster.").GetString(), threshold) +
               L"\n\n" + Availability(f);
        // The growth line is added even at the normal rate, so the list is never empty. That is
        // why this branch skips Effects() and can put a bare line break before the production
        // line.
        lines = GrowthLine(f.foodGrowth);
        if (f.foodProduction != 1.0f)
            lines += L"\n" + FormatString(GetLanguageText(2414, L"    %+1.0f%% Production Rate").GetString(),
                                          (f.foodProduction - 1.0) * 100.0);
        return text + FormatString(GetLanguageText(2394, L"Effects:\n%s").GetString(), lines.GetString());
    }
    return CString();
}

SRefineryBalance ComputeRefineryBalance(double fields, double capacity) {
    SRefineryBalance b;
    b.refined = std::min(fields, capacity);
    // A positive refined amount means both inputs are above zero, which keeps the division from
    // meeting a zero capacity. Fields 30 with capacity 40 give refined 30 and share 0.75; fields
    // 50 give 40 and 1.
    b.share = b.refined > 0.0 ? std::min(fields / capacity, 1.0) : 0.0;
    return b;
}

// Same guard as the refinery share: land 60 with capacity 80 gives 0.75, land above capacity gives
// 1, and zero on either side gives 0.
double LandFoodShare(double land, double capacity) {
    return std::min(capacity, land) > 0.0 ? std::min(land / capacity, 1.0) : 0.0;
}
