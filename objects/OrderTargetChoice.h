// COrderTargetChoice: what a right-click on the map means for one selected
// mobile, and the orders it gives. The classification of a point or an
// object is also the map cursor's mode. It runs on the user-interface thread
// in the player's world; the menus, dialogs, the game state's input lock and
// airfield placement mode, and the declaration of war are reached through
// IOrderChoiceHost.
#pragma once

#include <vector>

#include "platform/String.h"

class CPoi;
class CPoiMobile;
class CPoiObject;
class CPoiPD;
class CUnitOrder;
class CWorldDesc;

// Classification codes, also the map cursor's modes.
enum EOrderTargetCode : int {
    enumTargetOffMap = 0,
    enumTargetNothing = 1,
    enumTargetMove = 4,
    enumTargetMoveWithMeetingPoint = 5,
    enumTargetAirfieldAllowed = 6,
    enumTargetAirfieldRefused = 7,
    enumTargetAttack = 8,
    enumTargetAttackGarrison = 9,
    enumTargetBombard = 10,
    enumTargetEnter = 11,
    enumTargetPickUp = 12,
    enumTargetLeaveAtPoint = 13,
    enumTargetJoin = 14,
};

// One entry of the orders menu: 11 board a meeting point, 1 enter a city,
// 2 an airfield, 4 a unit group, 5 a unit, 6 a meeting point, 12 pick the
// unit up, 14 join it.
struct SOrderMenuEntry {
    int m_iKind = 0;
    CPoiObject* m_pObject = nullptr;
    CPoiPD* m_pPoint = nullptr;
};

// The four kinds of attack.
inline const wchar_t* const kAttackKindAttack = L"Attack";
inline const wchar_t* const kAttackKindCapture = L"Capture";
inline const wchar_t* const kAttackKindBombard = L"BombardIndefinitely";
inline const wchar_t* const kAttackKindGarrison = L"BombardUntilGarrisonDestroyed";

class IOrderChoiceHost {
public:
    enum EWarChoice { enumWarCancel = 0, enumWarDeclare = 1, enumWarSneakAttack = 2 };

    virtual ~IOrderChoiceHost() = default;
    // The game state's input lock (nothing is ordered while it is set).
    virtual bool IsInputLocked() { return false; }
    virtual bool IsAirfieldPlacementMode() { return false; }
    // The Ctrl key: orders are appended instead of replacing the old ones.
    virtual bool IsCtrlHeld() { return false; }
    virtual void LeaveAirfieldPlacementMode() {}
    // The world's selected mobiles.
    virtual std::vector<CPoiMobile*> GetSelectedMobiles() { return {}; }
    // The orders menu at the screen position; the chosen entry's index, or -1.
    virtual int ChooseOrderEntry(const std::vector<SOrderMenuEntry>& entries, int extra, int screenX, int screenY) {
        (void)entries; (void)extra; (void)screenX; (void)screenY;
        return -1;
    }
    // The war-or-sneak-attack dialog naming the player.
    virtual int AskWarOrSneakAttack(int player) { (void)player; return enumWarCancel; }
    // The attack-type dialog with the possible kinds enabled; the chosen kind,
    // or an empty text when cancelled.
    virtual CString ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) {
        (void)capture; (void)bombard; (void)garrison; (void)screenX; (void)screenY;
        return CString();
    }
    // Sends the local player's declaration of war on the player to the server
    // (a CMessage2_DeclareWarMessage through the message manager).
    virtual void SendDeclarationOfWar(int player) { (void)player; }
    // Tells the player why a click gave no order (no route, out of range).
    virtual void ExplainRefusal(const CString& reason) { (void)reason; }
};

// The program's host (a quiet one until the game state sets its own).
IOrderChoiceHost& GetOrderChoiceHost();
void SetOrderChoiceHost(IOrderChoiceHost* host);

class COrderTargetChoice {
public:
    COrderTargetChoice(CWorldDesc* world, CPoiMobile* mobile);

    // afterOrders: the new order follows the mobile's orders, else replaces them.
    int ClassifyPoint(float x, float y, bool afterOrders, bool& warning);
    int ClassifyObject(CPoi& object, bool afterOrders, bool& warning);
    bool ExecuteOnObject(CPoi& object);
    bool ExecuteOnPoint(float x, float y);
    // An object of a player at peace with the viewer: the war question is
    // asked (and its answer applied) before any order changes; false when
    // it was not answered with war or a sneak attack.
    bool SettleNeutralOwner(CPoi& object);
    // Gives the orders for the stored target; true when orders were given.
    bool Execute();

    CWorldDesc* m_pWorld = nullptr;
    int m_iMenuExtra = 0;
    int m_iScreenX = 0;
    int m_iScreenY = 0;
    CPoiMobile* m_pMobile = nullptr;
    CPoi* m_pTarget = nullptr;
    float m_fTargetX = 0.0f;
    float m_fTargetY = 0.0f;
    // Whether new orders follow the existing ones (the map window decides).
    bool m_bAfterOrders = false;

private:
    int Viewer() const;
    int OwnerOf(CPoi& object) const;
    // The relation of the viewer to the player, war (1) when sneak attacks on him are on.
    int EffectiveRelation(int player) const;
    int ClassifyFriendly(CPoi& object, int code, bool afterOrders);
    int ClassifyHostile(CPoiObject& object);
    // A new order of the mobile (or of another mobile), appended and given a
    // path; null (the order removed) when that fails.
    CUnitOrder* NewOrder(CPoiMobile& mobile);
    bool Commit(CPoiMobile& mobile, CUnitOrder* order);
    void UndoClick();
    bool ExecuteFriendly(CPoi& object);
    bool ExecuteAttack(CPoi& object, int code);
    bool ExecutePoint(int code);
    bool TryExitFromTransport();
    // Why the mobile cannot go to the target (or the clicked point).
    CString RefusalReason();
    // The click's orders taken back because no route was found; the player is told.
    bool RefuseForNoRoute();

    std::vector<std::pair<CPoiMobile*, CUnitOrder*>> m_lstMade;  // orders made in this click
    CUnitOrder* m_pMadePointOrder = nullptr;  // a transport's order given a meeting point in this click
};

// Whether the world lets an airfield be built at the point: open land.
bool IsAirfieldSiteAllowed(const CWorldDesc& world, float x, float y);
