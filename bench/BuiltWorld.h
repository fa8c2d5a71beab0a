// The default random world of the benchmarks: 250 x 250 cells, 10 players,
// built with the official unit set.
#pragma once

#include "platform/Paths.h"
#include "platform/Random.h"
#include "rules/Unitset.h"
#include "world/BuilderTestKit.h"
#include "world/MovementRatePresets.h"
#include "world/WorldBuilder.h"

// Gives the benchmarks a ready random world; the unit set is loaded on first use, then shared and
// never freed.
inline const CUnitset& DefaultUnitset() {
    static CUnitset* set = [] {
        auto* s = new CUnitset;
        s->Load(CString(QEL_SOURCE_DIR "/data/Unitsets/Official 1900-2030.Pellwick.unitset"));
        return s;
    }();
    return *set;
}

// Presets, data folder, players and land form are set before Build, and the seed immediately
// before it, so nothing in between can shift its random draws.
inline void BuildDefaultWorld(qel::test::BuilderWorld& w, unsigned seed) {
    InitMovementRatePresets();
    qel::SetDataFolder(CString(QEL_SOURCE_DIR "/data"));
    w.AddPlayers(10);
    w.settings.m_iLandForm = 2;
    CWorldBuilder builder;
    builder.SetWorld(w.world.get());
    builder.SetUnitset(&DefaultUnitset());
    qel::SRand(seed);
    builder.Build(true, true, true);
    builder.GiveFreeStartingUnits();
}
