/*
 * Builds a transform step by step and applies it to points, and turns a direction into a bearing.
 * Each rotation multiplies the 3 x 3 part from the right, so the rotation added last acts on a
 * point first, and the translation is added after all of them. Saving and loading use the same
 * order of twelve floats.
 */
#include "core/AffineMatrix.h"

#include <cmath>

#include "core/ByteStream.h"

void CVec3::Normalize() {
    float length = std::sqrt(x * x + y * y + z * z);
    // Dividing by a zero length would fill the vector with NaN.
    if (length == 0.0f) return;
    x /= length;
    y /= length;
    z /= length;
}

void CAffineMatrix::SetIdentity() {
    for (int r = 0; r < 3; ++r) {
        m_fT[r] = 0.0f;
        for (int c = 0; c < 3; ++c) m_fM[r][c] = r == c ? 1.0f : 0.0f;
    }
}

void CAffineMatrix::SetTranslation(float x, float y, float z) {
    m_fT[0] = x;
    m_fT[1] = y;
    m_fT[2] = z;
}

void CAffineMatrix::RotateX(float angle) {
    float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    for (auto& row : m_fM) {
        // Both old entries are copied first, since the second line still needs m1 after row[1] has
        // changed.
        float m1 = row[1], m2 = row[2];
        row[1] = c * m1 + s * m2;
        row[2] = c * m2 - s * m1;
    }
}

void CAffineMatrix::RotateY(float angle) {
    float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    for (auto& row : m_fM) {
        float m0 = row[0], m2 = row[2];
        row[0] = c * m0 - s * m2;
        row[2] = c * m2 + s * m0;
    }
}

void CAffineMatrix::Scale(float k) {
    for (auto& row : m_fM)
        for (float& v : row) v *= k;
}

CVec3 CAffineMatrix::Transform(const CAffineMatrix& m, const CVec3& p) {
    CVec3 out;
    float* o[3] = {&out.x, &out.y, &out.z};
    for (int i = 0; i < 3; ++i) *o[i] = m.m_fM[i][0] * p.x + m.m_fM[i][1] * p.y + m.m_fM[i][2] * p.z + m.m_fT[i];
    return out;
}

void CAffineMatrix::Serialize(CByteStream& s) const {
    for (float t : m_fT) s.WriteFloat(t);
    for (const auto& row : m_fM)
        for (float v : row) s.WriteFloat(v);
}

bool CAffineMatrix::Deserialize(CByteStream& s) {
    for (float& t : m_fT) t = s.GetFloat();
    for (auto& row : m_fM)
        for (float& v : row) v = s.GetFloat();
    return !s.HasOverrun();
}

float GetBearing(float a, float b) {
    float u = 0.625f * a;
    float v = b;
    if (u == 0.0f && v <= 0.0f) return 0.0f;
    if (u > 0.0f && v == 0.0f) return 1.5708f;
    if (u == 0.0f && v > 0.0f) return 3.1416f;
    if (u < 0.0f && v == 0.0f) return 4.7124f;
    float q = u / static_cast<float>(std::sqrt(static_cast<double>(v * v + u * u)));
    // Rounding can push q just past 1 or -1, where asin gives NaN.
    if (q > 1.0f) q = 1.0f;
    if (q < -1.0f) q = -1.0f;
    float turn = static_cast<float>(std::asin(static_cast<double>(q)));
    // asin covers only the half toward negative b; the other half is mirrored. For a = 1.6, u is 1
    // and turn 0.7854: b = -1 gives 0.7854, b = 1 gives 2.3562. With a = -1.6 and b = -1 the
    // negative turn wraps to 5.4978.
    float angle = v < 0.0f ? turn : 3.1416f - turn;
    if (angle < 0.0f) angle += 6.2832f;
    return angle;
}
