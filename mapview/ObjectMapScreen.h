// CObjectMapScreen: the right-click part of a map screen over the game's
// objects: order targets rated and orders given by COrderTargetChoice, rally
// points set on CCity. The game screen derives from it and adds the rest.
#pragma once

#include "mapview/MapWindowSeams.h"

class CWorldDesc;

class CObjectMapScreen : public IMapScreen {
public:
    int EvaluateTarget(IWorldPoi& mobile, IWorldPoi& target, bool append) override;
    int EvaluatePoint(IWorldPoi& mobile, float x, float y, bool append) override;
    bool CanQueueOrders(IWorldPoi& mobile) override;
    void ClearOrders(IWorldPoi& mobile) override;
    IWorldPoi* ResolveOrderTarget(IWorldPoi& target) override;
    bool SettleOrderTarget(IWorldPoi& mobile, IWorldPoi& target) override;
    void IssueOrderAgainst(IWorldPoi& mobile, IWorldPoi& target, int screenX, int screenY, int number) override;
    void IssueMoveTo(IWorldPoi& mobile, float x, float y) override;
    void SetRallyPoint(IWorldPoi& city, int mapMode, int targetId, float x, float y) override;
    void ClearRallyPoint(IWorldPoi& city, int mapMode) override;

    // The world the orders are given in (the shown player's world).
    CWorldDesc* m_pOrderWorld = nullptr;
};
