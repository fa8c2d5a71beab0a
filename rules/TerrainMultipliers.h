// CTerrainMultipliers: twelve factors indexed by terrain kind (0 none, 1 open
// water, 2 water near land, 3 Arctic, 4 Desert, 5 Plains, 6 Forest, 7 Road,
// 8 City, 9 Mountain, 10 Air, 11 Swamp).
#pragma once

class CBCXMLItem;
class CByteStream;

class CTerrainMultipliers {
public:
    static constexpr int kCount = 12;

    // Setting
    void SetAllZero() { SetAll(0.0f); }
    void SetAllOne() { SetAll(1.0f); }
    void SetAll(float value);
    // Entries 3 to 9 and 11; 0, 1, 2 and 10 are untouched.
    void SetLandTerrains(float value);
    // Reachability sets of the computer players: ships 0, 1, 2; land 0, 3-7, 9.
    void SetWaterMask();
    void SetLandMask();
    void CopyFrom(const CTerrainMultipliers& other);
    void Scale(float factor);

    // Reading
    // Children "i0" to "i10" into entries 0 to 10 (missing ones give 0.0);
    // entry 11 keeps its value.
    void ReadXML(const CBCXMLItem& element);
    // Version byte; version 1: 11 floats, version 2: 12 floats, others nothing.
    void Deserialize(CByteStream& stream);

    float Get(int index) const { return index >= 0 && index < kCount ? m_fValues[index] : 0.0f; }
    void Set(int index, float value) { if (index >= 0 && index < kCount) m_fValues[index] = value; }
    float operator[](int index) const { return Get(index); }

private:
    float m_fValues[kCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // by terrain kind
};
