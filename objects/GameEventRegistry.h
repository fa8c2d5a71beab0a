// How the event kinds join the system: each kind files a creator under its
// section tag or class id in the object reader's tables, and the kinds'
// library installs one maker for the events that objects raise themselves
// (death, capture, sight, containment...). Until a maker is installed the
// objects raise nothing (headless tools that never simulate need none).
#pragma once

#include <memory>

#include "core/ClassIdRegistry.h"
#include "core/StreamObject.h"
#include "objects/GameEvent.h"

class CPoiObjectState;

// A creator for the object reader: a default event of the kind reads its
// whole frame (header included).
template <class TEvent>
std::unique_ptr<CStreamObject> CreateGameEventOfKind(CByteStream& stream, CWorldDesc* pWorld) {
    (void)pWorld;
    auto event = std::make_unique<TEvent>();
    event->Read(stream);
    return event;
}

// Files a kind in the tag table or the class-id table; false for a bad tag or id.
bool RegisterGameEventTag(const char* tag, ObjectCreator creator);
bool RegisterGameEventClassId(int classId, ObjectCreator creator);
template <class TEvent>
bool RegisterGameEventTag(const char* tag) {
    return RegisterGameEventTag(tag, &CreateGameEventOfKind<TEvent>);
}
template <class TEvent>
bool RegisterGameEventClassId(int classId) {
    return RegisterGameEventClassId(classId, &CreateGameEventOfKind<TEvent>);
}

// Makes the events the objects raise. Each returns a fresh event (one
// reference held by the result) with the time and fields set.
class IGameEventMaker {
public:
    virtual ~IGameEventMaker() = default;
    // A full description of the object as the state describes it (position =
    // the state's start point, movement start, velocity, container, carried
    // ids, owner, flag, hit points, launched, coastal, population, resource
    // amount, entrenched, building airfield and its completion, template name).
    virtual CGameEventRef MakeVisible(float time, const CPoiObjectState& described) = 0;
    virtual CGameEventRef MakeNonVisible(float time) = 0;
    virtual CGameEventRef MakeBlueGhostVisible(float time) = 0;
    virtual CGameEventRef MakeLocation(float time, float x, float y) = 0;
    virtual CGameEventRef MakeDeath(float time, int cause) = 0;
    virtual CGameEventRef MakeCapture(float time, int newOwner) = 0;
    virtual CGameEventRef MakeTransferOwnership(float time, int newOwner) = 0;
    virtual CGameEventRef MakeRepair(float time, int newHitPoints) = 0;
    virtual CGameEventRef MakeLaunch(float time) = 0;
    virtual CGameEventRef MakeBeginCombat(float time, int objectId, int opponentId) = 0;
    virtual CGameEventRef MakeEndCombat(float time, int objectId, int opponentId) = 0;
    virtual CGameEventRef MakeContainment(float time, int movingId, int oldContainerId, int newContainerId, float x,
                                          float y) = 0;
    // A named animation of the object (facing one of 16).
    virtual CGameEventRef MakeAnimation(float time, const CString& name, int targetId, int facing) = 0;
};

// The installed maker, or null. The caller keeps ownership.
IGameEventMaker* GetGameEventMaker();
void SetGameEventMaker(IGameEventMaker* maker);
