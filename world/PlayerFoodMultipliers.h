// CPlayerFoodMultipliers: a nation's land and sea food factors, raised by the
// technologies it knows. Owned by its CPlayer; sent with every server update.
#pragma once

class CByteStream;
class CPlayer;

class CPlayerFoodMultipliers {
public:
    explicit CPlayerFoodMultipliers(CPlayer* pPlayer = nullptr) : m_pPlayer(pPlayer) {}

    // Saving: int16 version 1, float land, float sea.
    void Serialize(CByteStream& stream) const;
    void Deserialize(CByteStream& stream);
    void CopyFrom(const CPlayerFoodMultipliers& other);

    // On the host: 1.0 each plus the food bonus of every technology the
    // player's proxy knows. Without a server world nothing changes.
    void Recalculate();

    CPlayer* m_pPlayer;         // the owner
    float m_fLandFood = 1.0f;   // factor on food from land
    float m_fSeaFood = 1.0f;    // factor on food from the sea
};
