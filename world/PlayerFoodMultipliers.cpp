/*
 * Rebuilds two food factors from scratch out of the known technologies, so recalculating twice
 * does not pile up bonuses.
 */
#include "world/PlayerFoodMultipliers.h"

#include "core/ByteStream.h"
#include "world/Player.h"
#include "world/WorldServices.h"

void CPlayerFoodMultipliers::Serialize(CByteStream& stream) const {
    stream.WriteInt16(1);
    stream.WriteFloat(m_fLandFood);
    stream.WriteFloat(m_fSeaFood);
}

void CPlayerFoodMultipliers::Deserialize(CByteStream& stream) {
    stream.GetInt16();  // version 1 is the only form
    m_fLandFood = stream.GetFloat();
    m_fSeaFood = stream.GetFloat();
}

void CPlayerFoodMultipliers::CopyFrom(const CPlayerFoodMultipliers& other) {
    m_fLandFood = other.m_fLandFood;
    m_fSeaFood = other.m_fSeaFood;
}

void CPlayerFoodMultipliers::Recalculate() {
    IWorldServices& services = GetWorldServices();
    // Leaving before the reset keeps the factors last read or copied when there is no server world
    // to compute from.
    if (!services.HasServerWorld()) return;
    m_fLandFood = 1.0f;
    m_fSeaFood = 1.0f;
    if (!m_pPlayer) return;
    for (const CFoodTechnology& tech : services.GetFoodTechnologies()) {
        if (!(tech.m_fLandFood > 0.0f || tech.m_fSeaFood > 0.0f)) continue;
        if (!services.PlayerHasTechnology(m_pPlayer->m_iNumber, tech.m_strName)) continue;
        // Bonuses add up rather than multiply: two technologies of 0.25 each give 1.5.
        m_fLandFood += tech.m_fLandFood;
        m_fSeaFood += tech.m_fSeaFood;
    }
}
