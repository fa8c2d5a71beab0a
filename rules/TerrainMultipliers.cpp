/*
 * Fills, copies, scales and loads a fixed table of twelve factors. The two masks use the same
 * table as a 0/1 set: they zero it first, then switch on their entries.
 */
#include "rules/TerrainMultipliers.h"

#include "core/ByteStream.h"

void CTerrainMultipliers::SetAll(float value) {
    for (float& v : m_fValues) v = value;
}

void CTerrainMultipliers::SetLandTerrains(float value) {
    for (int i : {3, 4, 5, 6, 7, 8, 9, 11}) m_fValues[i] = value;
}

void CTerrainMultipliers::SetWaterMask() {
    SetAllZero();
    for (int i : {0, 1, 2}) m_fValues[i] = 1.0f;
}

void CTerrainMultipliers::SetLandMask() {
    SetAllZero();
    // Unlike SetLandTerrains this takes in 0 and leaves out 8 and 11.
    for (int i : {0, 3, 4, 5, 6, 7, 9}) m_fValues[i] = 1.0f;
}

void CTerrainMultipliers::CopyFrom(const CTerrainMultipliers& other) {
    for (int i = 0; i < kCount; ++i) m_fValues[i] = other.m_fValues[i];
}

void CTerrainMultipliers::Scale(float factor) {
    for (float& v : m_fValues) v *= factor;
}

void CTerrainMultipliers::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    int count = 0;
    if (version == 1) count = 11;
    else if (version == 2) count = 12;
    // Version 1 stops before entry 11, which keeps its earlier value.
    for (int i = 0; i < count; ++i) m_fValues[i] = stream.GetFloat();
}
