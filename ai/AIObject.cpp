/*
 * Works out how the brain's player stands towards an object's owner, from the owner in the
 * object's state and the relations kept by the server world.
 */
#include "ai/AIObject.h"

#include "ai/AIBrain.h"
#include "server/WorldDescServer.h"

CAIObject::CAIObject(CAIBrain* brain) : m_pBrain(brain), m_Activities(this) { m_State.m_pBrain = brain; }

CAIObject::~CAIObject() = default;

int CAIObject::GetBrainPlayer() const { return m_pBrain ? m_pBrain->Members().m_World.m_iPlayer : 0; }

int CAIObject::GetRelationToOwner() const {
    const int owner = m_State.m_nOwner;
    if (owner <= 0) return 2;
    const int player = GetBrainPlayer();
    if (owner == player) return 5;
    const CWorldDesc* world = m_pBrain ? m_pBrain->Members().m_World.m_pWorld : nullptr;
    // Without a world the relation falls back to neutral.
    return world ? world->GetRelation(player, owner) : 2;
}

// The owner must be above 0, or an unowned object would match the player number 0 of a missing
// brain.
bool CAIObject::IsMine() const { return m_State.m_nOwner > 0 && m_State.m_nOwner == GetBrainPlayer(); }

bool CAIObject::IsOwnerNeutral() const { return m_State.m_nOwner > 0 && GetRelationToOwner() == 2; }
