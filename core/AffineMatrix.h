// CAffineMatrix: a 3 x 3 linear part and a translation; a point p maps to
// M p + t. CVec3: a vector of three floats. GetBearing: a compass bearing.
#pragma once

class CByteStream;

struct CVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Divides by the length; a zero vector stays as it is.
    void Normalize();
};

class CAffineMatrix {
public:
    // The identity: no rotation, no scale, no translation.
    CAffineMatrix() { SetIdentity(); }

    void SetIdentity();
    void SetTranslation(float x, float y, float z);

    // Turns every row's y and z entries by angle (radians); the translation stays.
    void RotateX(float angle);
    // Turns every row's x and z entries by angle (radians); the translation stays.
    void RotateY(float angle);
    // Multiplies the 3 x 3 part by k; the translation stays.
    void Scale(float k);
    // m p + t.
    static CVec3 Transform(const CAffineMatrix& m, const CVec3& p);

    // Saved form: t0, t1, t2, then the 3 x 3 part row by row, as floats.
    void Serialize(CByteStream& s) const;
    bool Deserialize(CByteStream& s);

    float m_fT[3];     // translation
    float m_fM[3][3];  // linear part, m_fM[row][column]
};

// Bearing in radians (0 .. 6.2832) of the direction (0.625 a, b), measured
// from the negative b axis and turning toward positive a.
float GetBearing(float a, float b);
