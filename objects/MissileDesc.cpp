/*
 * Works out where a missile is and how it is turned at a given time. ComputeFlightPoint gets the
 * distance flown from DistanceAt, places it on the launch-to-target line, lifts it by an arc and
 * aims the model at a point slightly further on. A ballistic flight overwrites the stored peak
 * elevation, which Serialize then writes with the other fields.
 */
#include "objects/MissileDesc.h"

#include <algorithm>
#include <cmath>

#include "core/AffineMatrix.h"
#include "core/ByteStream.h"
#include "world/WorldDescBase.h"

namespace {

// How far short of the end a missile counts as arrived.
constexpr float kArrivalDistance = 4.0f;
// The fixed tilt of the missile model before its heading and pitch.
constexpr float kModelTilt = 0.6f;

}  // namespace

float CMissileDesc::DistanceAt(double t) const {
    const double rate = m_fInitialRate;
    const double maxRate = m_fMaximumRate;
    const double a = m_fAcceleration;
    // Written as negations so that a NaN acceleration or maximum also takes the constant-rate
    // path.
    if (!(a > 0.0) || !(maxRate > rate)) return static_cast<float>(rate * t);
    const double t1 = (maxRate - rate) / a;
    if (t <= t1) return static_cast<float>(rate * t + a * t * t);
    return static_cast<float>(rate * t + 0.5 * a * t * t + 0.5 * a * t1 * t1 + (t - t1) * maxRate);
}

bool CMissileDesc::ComputeFlightPoint(const CWorldDescBase& world, float x0, float y0, float x1, float y1, double t,
                                      CAffineMatrix& flightPoint) {
    float dx = 0.0f;
    float dy = 0.0f;
    world.GetDelta(x1, y1, x0, y0, dx, dy);
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(t >= 0.0)) return false;

    const float s = DistanceAt(t);
    if (m_bBallistic) m_fPeakElevation = length;
    // Stops a zero-length flight too, which would otherwise divide by zero below.
    if (!(s < length)) return false;

    // The arc term is largest at f = 0.5, a quarter of the peak elevation: launch height 5 and
    // elevation 400 give z = 105 there.
    auto pointAt = [&](float f) {
        return CVec3{x0 + f * dx, y0 + f * dy, static_cast<float>(m_iLaunchHeight) + (1.0f - f) * m_fPeakElevation * f};
    };
    const CVec3 here = pointAt(s / length);
    const float g = (s + kArrivalDistance) / length;
    const CVec3 ahead = pointAt(g);
    flightPoint.SetTranslation(here.x, here.y, here.z);

    CVec3 back{here.x - ahead.x, here.y - ahead.y, here.z - ahead.z};
    const float heading = GetBearing(back.x, back.y);
    back.Normalize();
    // The angle from straight up, so level flight gives pi/2. The clamp keeps a rounding overshoot
    // past 1 from turning acos into NaN.
    const float pitch = static_cast<float>(std::acos(static_cast<double>(std::clamp(-back.z, -1.0f, 1.0f))));
    flightPoint.RotateX(kModelTilt);
    flightPoint.RotateY(heading);
    flightPoint.RotateX(pitch);
    return g < 1.0f;
}

void CMissileDesc::Serialize(CByteStream& stream) const {
    stream.WriteFloat(m_fMissileSize);
    stream.WriteBool(m_bTrackTarget);
    stream.WriteInt32(m_iLaunchHeight);
    stream.WriteFloat(m_fInitialRate);
    stream.WriteFloat(m_fMaximumRate);
    stream.WriteFloat(m_fAcceleration);
    stream.WriteBool(m_bBallistic);
    stream.WriteFloat(m_fPeakElevation);
}

// No tag or version precedes the fields, so the read order must match Serialize exactly.
void CMissileDesc::Deserialize(CByteStream& stream) {
    m_fMissileSize = stream.GetFloat();
    m_bTrackTarget = stream.GetBool();
    m_iLaunchHeight = stream.GetInt32();
    m_fInitialRate = stream.GetFloat();
    m_fMaximumRate = stream.GetFloat();
    m_fAcceleration = stream.GetFloat();
    m_bBallistic = stream.GetBool();
    m_fPeakElevation = stream.GetFloat();
}
