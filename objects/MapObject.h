// CMapObject: the drawable part of everything that stands on the map: its
// kind code, position and place in the world's drawing order.
#pragma once

#include <cstdint>

class CByteStream;
class CWorldDesc;
class IMapObject;

// Kind codes the world's EPoiKind does not name.
enum EMapObjectKind : int {
    enumMapObjectPlain = 1,
    enumMapObjectAnimation = 2,
};

struct SMapPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class CMapObject {
public:
    // Drawing keys and rows start outside any bucket.
    static constexpr int kNoKey = -1000;

    CMapObject() = default;
    virtual ~CMapObject() = default;
    CMapObject(const CMapObject&) = delete;
    CMapObject& operator=(const CMapObject&) = delete;

    // Virtual operations, in slot order
    // Remembers the world whose drawing list holds the object (the world
    // lists and registers it when it attaches the object).
    virtual void AttachToMapWorld(CWorldDesc* world) { m_pMapWorld = world; }
    // Two float32, x then y.
    virtual void WritePosition(CByteStream& stream) const;
    virtual void ReadPosition(CByteStream& stream);
    virtual void SetPosition(float x, float y) {
        m_ptPosition.x = x;
        m_ptPosition.y = y;
    }
    virtual SMapPoint GetMapPosition() const { return m_ptPosition; }
    // Where the object is drawn (owned objects: where the local player knows it).
    virtual SMapPoint GetDisplayPosition() const { return GetMapPosition(); }
    virtual int GetDrawLayer() const { return 0; }
    virtual void Draw() {}
    // The world interface of this object, for the drawing buckets (null when none).
    virtual IMapObject* AsMapObject() { return nullptr; }
    // Units and groups add their containers and landing to the key.
    virtual int GetContainerDepthForDrawing() const { return 0; }
    virtual bool IsLandedForDrawing() const { return false; }
    // A removed unit group keeps its old key.
    virtual bool SkipsDrawOrder() const { return false; }

    // Keeps the world's drawing list ordered; called for every registered
    // object each frame with the view's rotating frame counter (0-19).
    void UpdateDrawOrder(int frameCounter);

    int GetKindCode() const { return m_nKind; }
    int GetDrawKey() const { return m_nDrawKey; }
    int GetSortedKey() const { return m_nSortedKey; }
    void SetSortedKey(int key) { m_nSortedKey = key; }
    CWorldDesc* GetMapWorld() const { return m_pMapWorld; }

    bool m_bFinished = false;     // an animation that is over; the world deletes it
protected:
    int32_t m_nDrawKey = kNoKey;     // current drawing-order key
    int32_t m_nSortedKey = kNoKey;   // the key the world's drawing list holds it under
    int32_t m_nKind = enumMapObjectPlain;
    int32_t m_nRow = kNoKey;         // y truncated, wrapped into the map
    int32_t m_nLastRow = kNoKey;     // row the key was last computed from
    SMapPoint m_ptPosition;          // world units (a cell is 4 x 4)
    CWorldDesc* m_pMapWorld = nullptr;  // not owned; null when not registered
};
