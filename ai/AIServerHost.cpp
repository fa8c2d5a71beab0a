#include "ai/AIServerHost.h"

#include "ai/AIGame.h"
#include "ai/AIPlayer.h"
#include "platform/Clock.h"

float CAIServerHost::GetLevelTurnAdjustment(int playerKind) const {
    return CAIPlayer::GetLevelTurnAdjustment(playerKind - 2);
}

void CAIServerHost::InvalidateAICommonData() { m_Game.InvalidateCommonData(); }

void CAIServerHost::Pause(int milliseconds) {
    m_iPausedMs += milliseconds;
    qel::SleepMs(milliseconds);
}
