// Small look-ups the receive actions share (internal to the messaging library).
#pragma once

#include "net/MessageServices.h"
#include "net/MessageTarget.h"

class CMessage2;

namespace msg {

inline CMessageServices& Services() { return GetMessageServices(); }

// The directory's target, or null (also when no directory is installed).
inline MessageTargetPtr FindTarget(int32_t id) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    return directory ? directory->FindMessageTarget(id) : nullptr;
}

// Type and connection of a listed target; -1 when it is not listed.
int TargetType(int32_t id);
int TargetConnection(int32_t id);
int32_t ServerId();
int32_t OwnId();
// The world that serves a target (None without common state).
EWorldKind WorldOfTarget(int32_t id);
// The player exists in the current game-setup record.
bool PlayerExists(int player);
bool IsHumanPlayer(int player);
CString PlayerName(int player);

// The other message when it is of kind T (CopyFrom's run-time type test).
template <class T, class M>
const T* As(const M& other) {
    return dynamic_cast<const T*>(&other);
}
// Sends through the program's message manager, when there is one.
void Send(CMessage2& message);

}  // namespace msg
