// CMissileDesc: how a missile flies from its launch point to its target: the
// speed law, the launch height and the arc. ComputeFlightPoint gives the
// missile's position and orientation t seconds after launch.
#pragma once

class CAffineMatrix;
class CByteStream;
class CWorldDescBase;

class CMissileDesc {
public:
    // Distance flown t seconds after launch. Speeds up from the initial rate
    // until the maximum rate is reached; without a usable acceleration (0 or
    // less, or a maximum not above the initial rate) it flies at the initial
    // rate throughout.
    float DistanceAt(double t) const;

    // Position (translation; z is the height above the ground) and orientation
    // (linear part) of the missile t seconds after launch on the way from
    // (x0, y0) to (x1, y1), applied to the caller's transform, which should
    // start at the identity. False once the missile is within 4 world units of
    // the end, before it is launched (t < 0) or when t is not a number. A
    // ballistic description takes the flight's length as its peak elevation.
    bool ComputeFlightPoint(const CWorldDescBase& world, float x0, float y0, float x1, float y1, double t,
                            CAffineMatrix& flightPoint);

    // The eight fields in order: float, bool, int32, float, float, float, bool, float.
    void Serialize(CByteStream& stream) const;
    void Deserialize(CByteStream& stream);

    float m_fMissileSize = 1.0f;
    bool m_bTrackTarget = false;  // the flight's end follows the target while it flies
    int m_iLaunchHeight = 5;      // world units above the ground at start and end
    float m_fInitialRate = 5000.0f;  // world units per second
    float m_fMaximumRate = 5000.0f;
    float m_fAcceleration = 0.0f;
    bool m_bBallistic = false;       // the peak elevation becomes the flight's length
    float m_fPeakElevation = 0.0f;   // scale of the arc
};
