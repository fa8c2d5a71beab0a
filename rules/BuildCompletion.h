// CBuildCompletion: a city's saved progress on one build item, and the
// functions that turn build-item names into costs and turns for a city.
#pragma once

#include "platform/String.h"

class CBuildOption;
class CByteStream;
namespace qel {
class IBuildCity;
}

class CBuildCompletion {
public:
    CBuildCompletion() = default;
    CBuildCompletion(const CString& name, float accumulated) : m_strName(name), m_fAccumulatedProduction(accumulated) {}
    virtual ~CBuildCompletion() = default;

    // Save form: the name as 8-bit text, then the accumulated production.
    virtual void Write(CByteStream& stream) const;
    // False when the stream ran out.
    virtual bool Read(CByteStream& stream);

    // The current unit set's option of that name, or null.
    CBuildOption* GetBuildOption() const;
    // Accumulated over the production cost; 0 for items without a cost (money).
    float GetFractionComplete() const;
    // Turns left at the city's production; 0 for items without a cost, 1000
    // when the city produces nothing.
    float GetTurnsToComplete(const qel::IBuildCity& city) const;

    CString m_strName;                     // the build option's name
    float m_fAccumulatedProduction = 0.0f; // production put in so far
};

// Build-item names, looked up in the current game's unit set
CBuildOption* GetBuildOption(const CString& name);
// Production cost over the city's production for it; 0 without a cost, 1000
// when the city produces nothing for it.
float GetBuildOptionTurns(const CString& name, const qel::IBuildCity& city);
// "Money" for the money item, else the name.
CString GetBuildItemDisplayName(const CString& name);

// One entry (by position) of the city's build queue. Progress belongs to the
// first entry of an item; later entries of the same item have none.
float GetAccumulatedProduction(int entry, const qel::IBuildCity& city);
float GetRemainingProduction(int entry, const qel::IBuildCity& city);
float GetTurnsToBuildInCity(int entry, const qel::IBuildCity& city);

// One name as 8-bit text: the element form of the city's name lists.
void WriteNameAnsi(const CString& name, CByteStream& stream);
bool ReadNameAnsi(CString& name, CByteStream& stream);
