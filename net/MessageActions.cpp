/*
 * Answers the receive actions' questions about targets, worlds and players by asking the message
 * target directory and the common state. Each look-up copes with a service that is not installed:
 * it gives -1, 0, false, an empty name or EWorldKind::None, so a caller can test the result alone.
 */
#include "net/MessageActions.h"

#include "net/MessageManager.h"
#include "world/WorldBuildDesc.h"

namespace msg {

namespace {
CPlayer* FindPlayer(int player) {
    IMessageCommonState* common = Services().pCommonState;
    CWorldBuildDesc* settings = common ? common->GetGameSettings() : nullptr;
    // Numbers of 0 and below are not looked up, so player 0 gives null here.
    return settings && player > 0 ? settings->FindPlayer(player) : nullptr;
}
}  // namespace

int TargetType(int32_t id) {
    MessageTargetPtr t = FindTarget(id);
    if (!t) return -1;
    // The lock is held until the return, so the field is read under it; the look-up above runs
    // before it is taken.
    auto lock = GetMessageTargetManager()->Lock();
    return t->m_iType;
}

int TargetConnection(int32_t id) {
    MessageTargetPtr t = FindTarget(id);
    if (!t) return -1;
    auto lock = GetMessageTargetManager()->Lock();
    return t->m_iConnectionType;
}

int32_t ServerId() {
    CMessageTargetManager* directory = GetMessageTargetManager();
    return directory ? directory->GetServerId() : 0;
}

int32_t OwnId() {
    CMessageTargetManager* directory = GetMessageTargetManager();
    return directory ? directory->GetOwnId() : 0;
}

EWorldKind WorldOfTarget(int32_t id) {
    IMessageCommonState* common = Services().pCommonState;
    return common ? common->GetWorldKindForTarget(id) : EWorldKind::None;
}

bool PlayerExists(int player) { return FindPlayer(player) != nullptr; }

bool IsHumanPlayer(int player) {
    CPlayer* p = FindPlayer(player);
    return p && p->IsHuman();
}

CString PlayerName(int player) {
    CPlayer* p = FindPlayer(player);
    return p ? p->GetName() : CString();
}

void Send(CMessage2& message) {
    if (CMessageManager* manager = GetMessageManager()) manager->SendMessage2(message);
}

}  // namespace msg
