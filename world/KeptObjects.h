// A list of the world's objects kept from pass to pass while the world lists
// the same ones: listing them anew reads every object's handle, each a wait
// on the memory.
#pragma once

#include <cstdint>
#include <vector>

class IWorldPoi;

struct SKeptObjects {
    std::vector<IWorldPoi*> objects;
    uint64_t world = 0;  // the serial of the world they were listed from
    uint64_t at = 0;     // its count of listing changes then
    bool hold = false;   // every handle had found its object
};
