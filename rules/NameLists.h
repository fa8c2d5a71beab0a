// Name lists: the templates from which new airfields and new units are named
// ("Data\AirfieldNames.txt", "Data\UnitNames.txt"). Each file groups its
// templates by the flags (nations) that may use them, unit templates further
// by unit category. A generator picks a template for the player's flag, fills
// "[100NUMBER]" (1..100) and "[100TH]" (its ordinal text) with random numbers
// and refuses names already in use. The lists load once, on first use, safely
// from any thread, and are only read afterwards.
#pragma once

#include <vector>

#include "core/StringAndString.h"
#include "platform/String.h"

// One template of a name file with the flags (and, for units, the
// categories) that were current at its line. Airfield entries carry no categories.
struct CUnitNameItem {
    std::vector<CString> m_flags;       // flag titles, "*" for any nation; each once
    std::vector<CString> m_categories;  // unit categories; each once
    CString m_strTemplate;              // the whole line
};

// What a generator asks of the world it names things in. The world model
// implements it; tests fake it.
class INameListWorld {
public:
    virtual ~INameListWorld() = default;
    // The player's flag file name (CPlayer::GetFlagName); false when the
    // settings hold no such player.
    virtual bool GetPlayerFlagName(int player, CString& flagName) const = 0;
    // The names of every airfield of the world, whoever owns it.
    virtual void CollectAirfieldNames(std::vector<CString>& names) const = 0;
    // The names of the player's own units.
    virtual void CollectUnitNames(int player, std::vector<CString>& names) const = 0;
};

class CNameList {
public:
    // withCategories: "*Category=" lines count (the unit file); otherwise
    // they are ignored like any other unknown "*" line (the airfield file).
    explicit CNameList(bool withCategories) : m_bWithCategories(withCategories) {}

    // Reading
    // Adds the lines of the text (UTF-16 file contents after the byte-order mark).
    void Parse(const CString& text);
    // Parse of the UTF-16 file; false when it cannot be read (the list stays as it is).
    bool LoadFile(const CString& path);

    // Generating
    // "[100TH]" of this list: the ordinal template with one random number,
    // rewritten by every matching pair in order.
    CString MakeOrdinalText() const;
    // The template with its placeholders filled.
    CString FillTemplate(const CString& templateText) const;
    // A name for the flag title (and the category, when the list has
    // categories) that equals none of the names in use; "" after 10 picks
    // among the flag's templates and 10 among those for any nation.
    CString Generate(const CString& flagTitle, const CString& category, const std::vector<CString>& namesInUse) const;

    // Contents
    const std::vector<CUnitNameItem>& GetEntries() const { return m_entries; }
    const CString& GetOrdinalTemplate() const { return m_strOrdinalTemplate; }
    const std::vector<CStringAndString>& GetOrdinalPairs() const { return m_ordinalPairs; }

private:
    void AddLine(const CString& line);

    bool m_bWithCategories;                       // "*Category=" lines count
    CString m_strOrdinalTemplate;                 // from "*Keyword [100TH]="
    std::vector<CStringAndString> m_ordinalPairs; // from-text, to-text in file order
    std::vector<CUnitNameItem> m_entries;         // templates in file order
    std::vector<CString> m_currentFlags;          // as of the last "*Flag=" line
    std::vector<CString> m_currentCategories;     // as of the last "*Category=" line
};

// The two lists of the program (loaded from the data folder on first use)
void LoadAirfieldNames();
void LoadUnitNames();
const CNameList& GetAirfieldNameList();
const CNameList& GetUnitNameList();

// An airfield name not yet used by any airfield of the world, for the
// player's flag; "" when none can be found.
CString GenerateAirfieldName(const INameListWorld& world, int player);
// A unit name of the category not yet used by the player's units; "" when none.
CString GenerateUnitName(const INameListWorld& world, int player, CString category);

// "[100NUMBER]": rand() % 100 + 1 in decimal.
CString RandomNumberText();
CString MakeAirfieldOrdinalText();
CString MakeUnitOrdinalText();
