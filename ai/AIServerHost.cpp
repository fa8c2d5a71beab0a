/*
 * Passes the turn server's calls on to the computer player manager, the game's shared data and
 * waits, and the headless hooks, which are skipped when unset.
 */
#include "ai/AIServerHost.h"

#include "ai/AIGame.h"
#include "ai/AIPlayer.h"

float CAIServerHost::GetLevelTurnAdjustment(int playerKind) const {
    // Kind 2 is thus level 0, and kind 5 level 3.
    return CAIPlayer::GetLevelTurnAdjustment(playerKind - 2);
}

void CAIServerHost::InvalidateAICommonData() { m_Game.InvalidateCommonData(); }

void CAIServerHost::SetComputerPlayerState(int player, int state) {
    if (CAIPlayer* ai = m_Manager.GetAIPlayer(player)) ai->SetState(state);
}

void CAIServerHost::SetTurnProcessing(int state) {
    if (state != 2) return;
    m_Game.WakeWaiters();
    if (m_Hooks.m_TurnDone) m_Hooks.m_TurnDone();
}

void CAIServerHost::SendTurnBegun(int turn) {
    if (m_Hooks.m_TurnDue) m_Hooks.m_TurnDue(turn);
    CMessageServerHost::SendTurnBegun(turn);
}

void CAIServerHost::Pause(int milliseconds) { m_Game.Pause(milliseconds); }
