// CPoi: the base of every object that players see and select and that the
// turn server simulates. It is the world's IWorldPoi: the world holds it in
// its object table and drawing list. Its virtual operations come in slot
// order with neutral answers; the classes below override them.
#pragma once

#include <memory>
#include <vector>

#include "core/ResourcePtr.h"
#include "objects/MapObject.h"
#include "objects/PoiAnimator.h"
#include "platform/Mutex.h"
#include "world/BaseObject.h"
#include "world/WorldObjects.h"

class CByteStream;
class CDC;
class CMaskedBitmap;
class CUnitOrder;
class CUnitTemplate;
class CWorldDesc;


struct SScreenOffset {
    int dx = 0;
    int dy = 0;
};

// Detail modes of a server-to-player record.
enum EFlatDetail : int {
    enumDetailOwnTurn = 1,     // the recipient owns the object, turn update
    enumDetailOwnOther = 2,    // the recipient owns it, trade or end-of-game update
    enumDetailForeign = 3,     // someone else's object
};

// "XT": what every server-to-player record carries of a map object.
class CPoi_ServerToPlayerFlat : public CBaseObject_Flat {
public:
    // Tag "XT", int32 version 1, int32 detail, float x, float y, then the id.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    bool GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
        return true;
    }

    int32_t m_nDetail = enumDetailForeign;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
};

// The player's record of a map object: the id alone.
class CPoi_PlayerToServerFlat : public CBaseObject_Flat {};

class CPoi : public IWorldPoi, public CMapObject {
public:
    CPoi();
    ~CPoi() override;

    // Virtual operations, in slot order (after the destructor)
    // The id part (the world's table), then the drawable part.
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    // "Y1", then the id part.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    void SetWorld(CWorldDesc* world) override { m_pWorld = world; }
    virtual void ClearDrawFlags() { m_nDrawFlags = 0; }
    CString GetName() const override { return CString(); }
    virtual bool CanMembersContain(CPoi& object) { (void)object; return false; }
    virtual bool CanBeEnteredBy(CPoi& object) { (void)object; return false; }
    virtual bool CanContainTemplate(const CUnitTemplate& unitTemplate) { (void)unitTemplate; return false; }
    virtual bool CanContain(CPoi& object) { (void)object; return false; }
    CPoi* GetContainer() const override { return nullptr; }
    virtual bool CanReceive(CPoi& object) { (void)object; return true; }
    virtual bool CanRelease(CPoi& object) { (void)object; return true; }
    bool IsRemoved() const override { return m_bRemoved; }
    void SetRemoved(bool removed) override { m_bRemoved = removed; }
    // Takes the object out of play and out of its world; the world's handle
    // was its owner, so the object may be gone when this returns.
    virtual void Remove();
    virtual void OnTurnAdvanced(int turn) { (void)turn; }
    virtual void PlaySelectSound() {}
    IWorldOrder* GetCurrentOrder() const override { return nullptr; }
    virtual bool HasAttackOrder() const { return false; }
    virtual int GetGeoId() const;
    virtual bool IsMobileKind() const = 0;
    int GetOwner() const override { return 0; }
    virtual int GetRelationToLocalPlayer() const { return 0; }
    virtual int GetRelationToPlayer(int player) const { (void)player; return 0; }
    virtual bool IsOwnedByLocalPlayer() const { return true; }
    virtual bool IsAlliedToLocalPlayer() const { return false; }
    virtual bool IsUnowned() const { return true; }
    virtual bool IsDrawnOnMinimap() const { return true; }
    virtual void DrawIcon(CDC& dc, int x, int y) { (void)dc; (void)x; (void)y; }
    virtual bool IsListed() const { return true; }
    virtual void DrawSelectionMarker() {}
    virtual void DrawLabel() {}
    virtual const CMaskedBitmap* GetImage() const = 0;
    virtual const CMaskedBitmap* GetSmallImage() const = 0;
    virtual SScreenOffset GetFlagOffset() const { return {11, -19}; }
    virtual SScreenOffset GetHealthBarOffset() const { return {0, 0}; }
    virtual SScreenOffset GetSecondaryOffset() const { return {0, 0}; }
    virtual SScreenOffset GetSizeOffset() const { return {0, 0}; }
    float GetPickRadius() const override { return 14.0f; }
    virtual bool IsSelectable() const { return true; }
    void SetSelected(bool selected) override { (void)selected; }
    bool IsSelected() const override { return false; }
    virtual void SetHighlighted(bool highlighted) { (void)highlighted; }
    virtual bool IsHighlighted() const { return false; }
    virtual void UpdateTic(float time, float dt) { (void)time; (void)dt; }
    virtual void CombatTic(float time, float dt) { (void)time; (void)dt; }
    virtual void SetVisibleToLocal(bool visible) { (void)visible; }
    virtual bool IsVisibleToLocal() const { return true; }
    virtual bool ShouldDraw() const { return true; }
    virtual bool IsVisibleToViewer() const { return !IsRemoved() && IsOwnedByLocalPlayer(); }
    virtual bool SharesSightWith(int player) const { (void)player; return false; }
    virtual float GetViewRange() const = 0;
    virtual bool HasTag(const CString& tag) const { (void)tag; return false; }
    virtual bool CanUseTag(const CString& tag) const { (void)tag; return false; }
    virtual void SetShown(bool shown) { (void)shown; }
    virtual bool IsShown() const { return !IsRemoved(); }
    // Opens the object's own dialog through the installed object dialogs; nothing here.
    virtual void ShowDescriptionDialog() {}
    virtual void ShowPopup(int x, int y) { (void)x; (void)y; }
    virtual CString GetDescription() const { return CString(); }
    virtual void SetExpanded(bool expanded) { (void)expanded; }
    virtual bool IsExpanded() const { return false; }

    // Drawable part and world interface
    void SetPosition(float x, float y) override { CMapObject::SetPosition(x, y); }
    void GetPosition(float& x, float& y) const override {
        const SMapPoint p = GetMapPosition();
        x = p.x;
        y = p.y;
    }
    int GetKind() const override { return m_nKind; }
    int GetWantedDrawKey() const override { return m_nDrawKey; }
    int GetCurrentDrawKey() const override { return m_nSortedKey; }
    void SetCurrentDrawKey(int key) override { m_nSortedKey = key; }
    IMapObject* AsMapObject() override { return this; }
    CMapObject* AsDrawnObject() override { return this; }
    bool IsMobile() const override { return IsMobileKind(); }

    // Geography (cells are world units / 4; wrap-aware)
    int GetLandGeoIdNear(float x, float y) const;
    int GetNearestLandGeoId() const;
    int GetNearestWaterGeoId() const;
    int GetLandGeoIdAtCell() const;
    int GetWaterGeoIdAtCell() const;
    // A land (water) cell lies in the 3 x 3 cells around the object's cell.
    bool IsCoastal() const;
    bool IsNearWater() const;

    // Shows a hit on the object: a hit-flash animator (kind 0).
    void StartHitFlash();
    void AddAnimator(std::unique_ptr<CPoiAnimator> animator) { m_lstAnimators.push_back(std::move(animator)); }
    const std::vector<std::unique_ptr<CPoiAnimator>>& GetAnimators() const { return m_lstAnimators; }
    // Brings every animator up to the clock and drops the finished ones.
    void UpdateAnimators(double clock);
    float GetQuickCombatEstimate(CPoi& a, CPoi& b);
    // The object lock: taken around every change or walk of a mobile's order list.
    qel::RecursiveMutex& GetLock() const { return m_csLock; }
    int GetDrawFlags() const { return m_nDrawFlags; }
    void AddDrawFlags(int flags) { m_nDrawFlags |= flags; }
    void ClearDrawFlags(int flags) { m_nDrawFlags &= ~flags; }

protected:
    // Asked of every object by every pass, other objects' searches among
    // them: kept in the line of the position, away from the lock, which each
    // order step of a walker writes.
    bool m_bRemoved = false;  // out of play; stays in the table until purged
    std::vector<std::unique_ptr<CPoiAnimator>> m_lstAnimators;
    mutable qel::RecursiveMutex m_csLock;  // the object lock
    int32_t m_nDrawFlags = 0;              // 1 red tint, 2 bright, 4 blue tint, 8 blink
};
