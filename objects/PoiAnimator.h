// CPoiAnimator: a marker an object shows on itself for a while: the rising
// hit number (kind 0), the blinking death marker (kind 1) or an animation of
// the object's own image (kind 2). The object's drawing starts, updates,
// draws and sounds its animators each frame and drops the finished ones.
#pragma once

class CAnimationTemplate;
class CPoi;
class IMapDrawing;

class CPoiAnimator {
public:
    enum EKind : int { enumHitMarker = 0, enumDeathMarker = 1, enumTemplateAnimation = 2 };

    // A hit marker of no object (the hit flash of an object that draws it itself).
    CPoiAnimator() = default;
    CPoiAnimator(CPoi* object, int kind, const CAnimationTemplate* animation)
        : m_nKind(kind), m_pObject(object), m_pTemplate(animation) {}
    virtual ~CPoiAnimator() = default;

    // Takes the clock as the start the first time.
    void Start(double clock);
    // Brings the elapsed time up to the clock; false once finished. A death
    // marker blinks its object (draw flag 8) meanwhile.
    bool Update(double clock);
    // Draws at the object's position; false when a template animation has no
    // image to draw.
    bool Draw(IMapDrawing& drawing, int rotation) const;
    void PlaySoundOnce();

    int m_nKind = enumHitMarker;
    CPoi* m_pObject = nullptr;                       // not owned
    const CAnimationTemplate* m_pTemplate = nullptr; // not owned; kind 2 only
    double m_dStartClock = 0.0;                      // 0 until started
    float m_fElapsed = 0.0f;                         // seconds since the start
    bool m_bSoundPending = true;
};
