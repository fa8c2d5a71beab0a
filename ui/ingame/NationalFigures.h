// The whole-number per-turn food and oil figures of a player that the
// description pages and the city dialog compare: land, fertilizer (the
// land-food buildings of his cities) and sea food; oil fields and the
// refinery oil in use. All 0 without a player or with resources off.
#pragma once

class CWorldDesc;

struct SNationalFigures {
    int landFood = 0;
    int fertilizerFood = 0;
    int seaFood = 0;
    int oilFields = 0;
    int refineryOil = 0;
};

SNationalFigures GetNationalFigures(const CWorldDesc& world, int player);
