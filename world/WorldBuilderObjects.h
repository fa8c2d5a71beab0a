// What the random world builder and the placement searches set on the
// objects they make (cities, sites, forts, mountains, units). The game
// objects implement it next to IWorldPoi; an object that does not simply
// ignores the calls.
#pragma once

#include "platform/String.h"

class CUnitTemplate;

// Resource amount the random world builder places per unit of city
// population, per resource. The map editor's balance report reads the same
// values, so that a change here changes both.
inline constexpr float kGoldPlacementFactor = 0.15f;
inline constexpr float kIronPlacementFactor = 0.30f;
inline constexpr float kOilPlacementFactor = 0.27f;
inline constexpr float kFoodPlacementFactor = 0.39f;

class IBuiltObject {
public:
    virtual ~IBuiltObject() = default;
    virtual void SetName(const CString& name) { (void)name; }
    // Cities: population (also the current state's and the first visible event's).
    virtual void SetPopulation(float population) { (void)population; }
    virtual float GetPopulation() const { return 0.0f; }
    // Cities of a map of kind 1: a start location instead of an owner.
    virtual void SetStartLocation(bool start) { (void)start; }
    // Resource sites: "Oil", "Food", "Iron" or "Gold" and the amount.
    virtual void SetResource(const CString& resource, int amount) { (void)resource; (void)amount; }
    virtual CString GetResourceName() const { return CString(); }
    // Mountains: picture 1..5.
    virtual void SetPictureNumber(int picture) { (void)picture; }
    // Every player sees it (visibility modes 1 and 2).
    virtual void MakeVisibleToAll() {}
    // Units: the template, with full hit points.
    virtual void SetUnitTemplate(const CUnitTemplate& unitTemplate) { (void)unitTemplate; }
    // Cities: recomputes the coastal flag from the neighbouring water.
    virtual void UpdateCoastalFlag() {}
};
