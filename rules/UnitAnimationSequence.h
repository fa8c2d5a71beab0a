// CUnitAnimationSequence: an image sequence of a unit image (idle, movement,
// die and shot animations): a grid of frames, rotations by frames, with a
// frame time, an anchor, a drawing layer and a sound, loaded from numbered PNG
// files or from its record inside a ".unit2" file. Its record is the one the
// map's animation templates write, so the map view can take it over as is.
#pragma once

#include <vector>

#include "platform/String.h"
#include "rules/UnitImageFrame.h"

class CByteStream;

class CUnitAnimationSequence {
public:
    // Bounds on a grid read from a file or found by probing files.
    static constexpr int kMaxRotations = 64;
    static constexpr int kMaxFrames = 1024;

    CUnitAnimationSequence() = default;

    // Set-up
    // Empties texts, counts and frames; frame time back to 1/30 s.
    void Clear();
    void SetName(const CString& name) { m_strName = name; }
    // Path and file-name stem of the PNG sequence (program-relative unless absolute).
    void SetFileBase(const CString& base) { m_strFileBase = base; }
    void SetSoundName(const CString& sound) { m_strSoundName = sound; }
    void SetCycles(bool cycles) { m_bCycles = cycles; }
    void SetDrawOrder(int order) { m_iDrawOrder = order; }
    void SetFrameTime(float seconds) { m_fFrameTime = seconds; }
    // The anchor, handed to every frame already held.
    void SetImageCenterX(int x);
    void SetImageCenterY(int y);
    // Frees the frames and makes rotations x frames empty ones (0 x 0 when
    // either is out of bounds).
    void AllocateGrid(int rotations, int frames);

    // Loading the frames from "<base>-<r>-<ffff>.png" or "<base>-r<rr>-f<ffff>.png";
    // a missing first file shows a message and leaves the sequence empty.
    bool LoadPNGSequence();

    // Queries
    const CString& GetName() const { return m_strName; }
    const CString& GetFileBase() const { return m_strFileBase; }
    const CString& GetSoundName() const { return m_strSoundName; }
    int GetRotationCount() const { return m_iRotations; }
    int GetFrameCount() const { return m_iFrames; }
    float GetFrameTime() const { return m_fFrameTime; }
    bool IsCycling() const { return m_bCycles; }
    int GetDrawOrder() const { return m_iDrawOrder; }
    int GetImageCenterX() const { return m_iCenterX; }
    int GetImageCenterY() const { return m_iCenterY; }
    // Frame of rotation r (clamped into the grid) and frame f; null past the frames.
    const CUnitImageFrame* GetImage(int rotation, int frame) const;

    // Record inside ".unit2" files
    void Write(CByteStream& stream) const;
    // False (sequence emptied) when the record is cut short or its grid is
    // larger than the bytes left could hold.
    bool Read(CByteStream& stream);

private:
    CString m_strName;            // name the sequence is known by
    CString m_strFileBase;        // stem of the frame files
    bool m_bCycles = false;       // repeats after its last frame
    int m_iDrawOrder = 0;         // drawing layer
    int16_t m_iCenterX = 0;       // anchor of every frame
    int16_t m_iCenterY = 0;
    CString m_strSoundName;       // sound played when it first shows
    int m_iRotations = 0;         // directions
    int m_iFrames = 0;            // frames per direction
    float m_fFrameTime = 1.0f / 30.0f;  // seconds a frame shows
    std::vector<CUnitImageFrame> m_images;  // entry r + f x rotations
};
