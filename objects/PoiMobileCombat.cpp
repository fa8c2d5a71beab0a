// The mobile's share of the tic's combat: the combat targets of the tic (those
// the engagement rules found and the one its engaged order names) are fought,
// or the mobile detonates, through a combat resolver.
#include <algorithm>

#include "objects/CombatResolver.h"
#include "objects/PoiMobile.h"

void CPoiMobile::CombatTic(float time, float dt) {
    if (IsRemoved()) return;
    if (m_nCombatTargetId != 0) {
        // The order names its target again in every tic it stays engaged.
        if (std::find(m_lstCombatThisTic.begin(), m_lstCombatThisTic.end(), m_nCombatTargetId) ==
            m_lstCombatThisTic.end())
            m_lstCombatThisTic.push_back(m_nCombatTargetId);
        SetCombatTarget(nullptr, {});
    }
    qel::RunMobileCombatStep(*this, m_lstCombatThisTic, m_bStrike, time, dt);
}
