// The mobile's share of the tic's combat: its combat targets of the tic are
// fought (or it detonates) through a combat resolver.
#include "objects/CombatResolver.h"
#include "objects/PoiMobile.h"

void CPoiMobile::CombatTic(float time, float dt) {
    if (IsRemoved()) return;
    qel::RunMobileCombatStep(*this, m_lstCombatThisTic, m_bStrike, time, dt);
}
