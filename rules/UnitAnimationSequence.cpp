/*
 * Holds a grid of frame pictures in one flat vector and fills it either from numbered PNG files or
 * from a binary record. Both ways first settle the grid size, let AllocateGrid build empty frames,
 * then let each frame load itself. Name, anchor and timing belong to the sequence; file base and
 * anchor must be set before LoadPNGSequence, which uses them for each picture.
 */
#include "rules/UnitAnimationSequence.h"

#include <algorithm>
#include <cstdint>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "rules/UnitImageEnvironment.h"

void CUnitAnimationSequence::Clear() {
    *this = CUnitAnimationSequence();
}

// The sequence keeps the anchor for frames loaded later and passes it to those it holds now.
// CUnitImageFrame::kCentre becomes half the picture size only during loading, so set it before
// LoadPNGSequence.
void CUnitAnimationSequence::SetImageCenterX(int x) {
    m_iCenterX = static_cast<int16_t>(x);
    for (CUnitImageFrame& image : m_images) image.SetAnchorX(x);
}

void CUnitAnimationSequence::SetImageCenterY(int y) {
    m_iCenterY = static_cast<int16_t>(y);
    for (CUnitImageFrame& image : m_images) image.SetAnchorY(y);
}

// Clearing first makes resize build fresh frames instead of keeping old ones. Frames of one
// rotation lie m_iRotations entries apart: with 8 rotations, rotation 3 of frame 2 is entry 3 + 2
// x 8 = 19.
void CUnitAnimationSequence::AllocateGrid(int rotations, int frames) {
    m_images.clear();
    if (rotations <= 0 || frames <= 0 || rotations > kMaxRotations || frames > kMaxFrames) rotations = frames = 0;
    m_iRotations = rotations;
    m_iFrames = frames;
    m_images.resize(static_cast<size_t>(rotations) * static_cast<size_t>(frames));
}

const CUnitImageFrame* CUnitAnimationSequence::GetImage(int rotation, int frame) const {
    if (m_iRotations <= 0 || frame < 0 || frame >= m_iFrames) return nullptr;
    // A rotation out of range still gives a picture, the nearest end of the grid, while a frame
    // out of range has already given null.
    rotation = std::clamp(rotation, 0, m_iRotations - 1);
    return &m_images[static_cast<size_t>(rotation) + static_cast<size_t>(frame) * m_iRotations];
}

bool CUnitAnimationSequence::LoadPNGSequence() {
    const CString base = qel::ResolveProgramPath(m_strFileBase);
    // Counts files from number 0 up to the first gap or the limit: files 0, 1 and 3 give 2.
    auto count = [](auto&& name, int limit) {
        int n = 0;
        while (n < limit && qel::FileExists(name(n))) ++n;
        return n;
    };
    int rotations = 0, frames = 0;
    const wchar_t* frameFormat = nullptr;
    // The style whose first file exists is used for the whole sequence; this one is tried first.
    if (qel::FileExists(base + L"-0-0000.png")) {
        // Rotations are counted on frame 0 and frames on rotation 0 only, so the other cells are
        // assumed to exist.
        rotations = count([&](int r) { return FormatString(L"%s-%d-0000.png", base, r); }, kMaxRotations);
        frames = count([&](int f) { return FormatString(L"%s-0-%04d.png", base, f); }, kMaxFrames);
        frameFormat = L"%s-%d-%04d.png";
    } else if (qel::FileExists(base + L"-r00-f0000.png")) {
        rotations = count([&](int r) { return FormatString(L"%s-r%02d-f0000.png", base, r); }, kMaxRotations);
        frames = count([&](int f) { return FormatString(L"%s-r00-f%04d.png", base, f); }, kMaxFrames);
        frameFormat = L"%s-r%02d-f%04d.png";
    }
    if (!frameFormat || rotations <= 0 || frames <= 0) {
        ReportPictureError(
            FormatString(L"Error: Could not find file (%s)\nCAnimationTemplate::LoadPNGSequence", base));
        return false;
    }
    AllocateGrid(rotations, frames);
    // Load's result is not tested: a picture that cannot be read leaves its cell empty and the
    // sequence still counts as loaded.
    for (int r = 0; r < m_iRotations; ++r)
        for (int f = 0; f < m_iFrames; ++f)
            m_images[static_cast<size_t>(r) + static_cast<size_t>(f) * m_iRotations].Load(
                FormatString(frameFormat, base, r, f), m_iCenterX, m_iCenterY);
    return true;
}

void CUnitAnimationSequence::Write(CByteStream& stream) const {
    stream.WriteInt32(1);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strFileBase);
    stream.WriteBool(m_bCycles);
    stream.WriteInt32(m_iDrawOrder);
    stream.WriteInt16(m_iCenterX);
    stream.WriteInt16(m_iCenterY);
    stream.WriteUnicodeString(m_strSoundName);
    stream.WriteInt32(m_iRotations);
    stream.WriteInt32(m_iFrames);
    stream.WriteFloat(m_fFrameTime);
    if (m_iRotations <= 0) return;
    // The record runs through all frames of rotation 0, then rotation 1, although memory is
    // ordered frame by frame. Read loops the same way and must stay in step.
    for (int r = 0; r < m_iRotations; ++r)
        for (int f = 0; f < m_iFrames; ++f)
            m_images[static_cast<size_t>(r) + static_cast<size_t>(f) * m_iRotations].WriteTo(stream);
}

bool CUnitAnimationSequence::Read(CByteStream& stream) {
    Clear();
    stream.GetInt32();  // version, not tested
    m_strName = stream.GetUnicodeString();
    m_strFileBase = stream.GetUnicodeString();
    m_bCycles = stream.GetBool();
    m_iDrawOrder = stream.GetInt32();
    m_iCenterX = stream.GetInt16();
    m_iCenterY = stream.GetInt16();
    m_strSoundName = stream.GetUnicodeString();
    const int rotations = stream.GetInt32();
    const int frames = stream.GetInt32();
    m_fFrameTime = stream.GetFloat();
    // A record with a zero or negative count is accepted as a sequence without frames.
    if (rotations > 0 && frames > 0) {
        // Every frame takes at least kMinRecordBytes, so a grid the bytes
        // left cannot hold is damage, refused before anything is allocated.
        const int64_t cells = static_cast<int64_t>(rotations) * frames;
        // The 64-bit product cannot overflow on damaged counts. An 8 by 10 grid, for example,
        // needs at least 80 x 17 = 1360 bytes.
        if (rotations > kMaxRotations || frames > kMaxFrames ||
            cells * CUnitImageFrame::kMinRecordBytes > stream.GetRemaining()) {
            stream.SetOverrun();
        } else {
            AllocateGrid(rotations, frames);
            for (int r = 0; r < m_iRotations && !stream.HasOverrun(); ++r)
                for (int f = 0; f < m_iFrames && !stream.HasOverrun(); ++f)
                    m_images[static_cast<size_t>(r) + static_cast<size_t>(f) * m_iRotations].ReadFrom(stream);
        }
    }
    // A refused grid and a short stream both end here, so the caller never keeps half a sequence.
    if (stream.HasOverrun()) {
        Clear();
        return false;
    }
    return true;
}
