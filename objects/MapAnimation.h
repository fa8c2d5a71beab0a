// Map animations: short-lived drawable objects of the world map (kind code 2)
// timed on the application clock once started: image-sequence animations,
// fading flashes and smoke puffs. A world keeps them in its animation list
// (stored ones are saved with it) and starts each when its game time passes
// the animation's start time; compound descriptions are spawned as such
// animations at a point.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/MapObject.h"
#include "platform/String.h"
#include "world/PlayerUpdates.h"
#include "world/WorldObjects.h"

class CAnimationLibrary;
class CAnimationTemplate;
class CByteStream;
class CPoi;
class CWorldBuildDesc;
class IMapDrawing;

// What animations need of the program: the application clock, the current
// rules' animation library and the authoritative world. Quiet defaults until
// the program installs its own.
class IAnimationServices {
public:
    virtual ~IAnimationServices() = default;
    // Seconds since the application's first clock update.
    virtual double GetClockSeconds() { return 0.0; }
    virtual CAnimationLibrary* GetAnimationLibrary() { return nullptr; }
    // The hosting machine's world, where queued animations go; null on a client.
    virtual CWorldDesc* GetAuthoritativeWorld() { return nullptr; }
};
IAnimationServices& GetAnimationServices();
// Null restores the quiet services. The caller keeps ownership.
void SetAnimationServices(IAnimationServices* services);

class CAnimationBase : public IWorldAnimation, public CMapObject, public IPlayerWorldAnimation {
public:
    CAnimationBase() { m_nKind = enumMapObjectAnimation; }

    // IMapObject
    void GetPosition(float& x, float& y) const override {
        x = m_ptPosition.x;
        y = m_ptPosition.y;
    }
    int GetWantedDrawKey() const override { return m_nDrawKey; }
    int GetCurrentDrawKey() const override { return m_nSortedKey; }
    void SetCurrentDrawKey(int key) override { m_nSortedKey = key; }
    bool IsFinished() const override { return m_bFinished; }
    IMapObject* AsMapObject() override { return this; }
    CMapObject* AsDrawnObject() override { return this; }
    using CMapObject::SetPosition;

    // IWorldAnimation: stored kinds write their whole record.
    float GetStartTime() const override { return m_fStartGameTime; }
    bool IsSaved() const override { return IsStoredWithWorld(); }
    void Serialize(CByteStream& stream) const override { Write(stream); }
    void OnStartReached() override { Start(); }
    void OnAddedToWorld(CWorldDesc& world) override { AttachToMapWorld(&world); }

    // IPlayerWorldAnimation: who the server sends it to.
    uint32_t GetRecipientMask() const override { return m_uSeenBy; }
    void BindTemplate() override { LoadTemplate(); }

    // The drawing of a frame: through the current map drawing, at the clock.
    void Draw() override;
    virtual void DrawAt(IMapDrawing& drawing, double clock) { (void)drawing; (void)clock; }
    virtual bool IsStoredWithWorld() const { return false; }
    virtual void LoadTemplate() {}
    virtual float GetExtraViewRange() const { return 0.0f; }
    // Whether someone at (x, y) with the viewing radius sees it.
    virtual bool IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const;
    virtual void Start() {}
    // The stored record (class-id header first); the base writes its part only.
    virtual void Write(CByteStream& stream) const { WriteBase(stream); }
    // Reads what Write wrote; false (stream marked) when the record is damaged.
    virtual bool Read(CByteStream& stream) { return ReadBase(stream); }

    // Active while start clock <= clock <= end clock.
    bool IsActive(double clock) const { return m_dStartClock <= clock && clock <= m_dEndClock; }

    float m_fStartGameTime = 0.0f;
    double m_dStartClock = 0.0;
    double m_dEndClock = 0.0;
    bool m_bFirstFrame = false;
    uint32_t m_uSeenBy = 0;        // bit n: player n sees it; bit 0: decided
    uint32_t m_uSecondPlayers = 0; // kept for the turn server

protected:
    // Start game time, the two player masks, x, y.
    void WriteBase(CByteStream& stream) const;
    bool ReadBase(CByteStream& stream);
};

// An image-sequence animation (class id 6).
class CAnimation : public CAnimationBase {
public:
    void Init(const CString& name, float startGameTime, float x, float y);
    int GetDrawLayer() const override;
    void DrawAt(IMapDrawing& drawing, double clock) override;
    bool IsStoredWithWorld() const override { return true; }
    // The graphics bundle's template of the name.
    void LoadTemplate() override;
    float GetExtraViewRange() const override { return m_fExtraViewRange; }
    void Start() override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;

    bool m_bAutoFinish = false;      // over: the finished mark is set
    float m_fDuration = 0.0f;        // run time of a cycling template; 0: three lengths
    float m_fDelay = 0.0f;           // wait after Start
    float m_fExtraViewRange = 0.0f;
    CString m_strName;
    const CAnimationTemplate* m_pTemplate = nullptr;  // not owned

protected:
    void WriteAnimation(CByteStream& stream) const;
    bool ReadAnimation(CByteStream& stream);
};

// A fading flash of one image (class id 14).
class CFlashAnimation : public CAnimation {
public:
    void InitFlash(const CString& name, float duration, float size, float startGameTime, float x, float y);
    void SetDrawOrder(int order) { m_iDrawOrder = order; }
    int GetDrawLayer() const override { return m_iDrawOrder; }
    void DrawAt(IMapDrawing& drawing, double clock) override;
    void Start() override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;

    int m_iDrawOrder = 0;
    float m_fFlashDuration = 0.0f;  // fade time, seconds
    float m_fSize = 0.0f;           // height, world units
};

// A smoke puff rising from a burning place; never stored.
class CSmokePuff : public CAnimationBase {
public:
    // Visible from the clock for 5 seconds, drawn height units above (x, y).
    void Init(double startClock, float x, float y, float height);
    void DrawAt(IMapDrawing& drawing, double clock) override;

    float m_fHeight = 0.0f;
    const CAnimationTemplate* m_pTemplate = nullptr;  // "Image-SmokePuff1", not owned
};

// Files the stored kinds with the object reader (class ids 6 and 14, and
// the weapons 5, 7, 17 and 24).
void RegisterMapAnimationClasses();

// Spawning a compound description at the target's position (or at (x, y)):
// its land or water variant (at most 5 hops), offsets and aim-ahead, then one
// animation per part. Queue only: appended to the world's list to start with
// the world's time; otherwise started at once and finished when over. An
// owner above 0 sees it. Returns the number of animations made.
int SpawnCompound(CAnimationLibrary& library, int owner, bool queueOnly, CWorldDesc& world, CPoi* target, float x,
                  float y, const CString& name, float startGameTime);
// Queued on the authoritative world (none: nothing).
int SpawnAnimation(int owner, CPoi* target, float x, float y, const CString& name, float startGameTime);
// Started at once in the world.
int SpawnAnimationInWorld(CWorldDesc& world, CPoi* target, float x, float y, const CString& name);
