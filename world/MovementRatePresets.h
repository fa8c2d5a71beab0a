// The two process-wide movement-rate records: land movers (the world builder's
// path searches) and land movers that may also cross water (a path search of
// the map editor). Set once at start-up, then only read.
#pragma once

class CMovementRates;

// Sets the land preset and the land-and-water preset. Called by the
// application's initialisation before any world is built.
void InitMovementRatePresets();
const CMovementRates& GetLandMovementRates();
const CMovementRates& GetLandAndWaterMovementRates();
