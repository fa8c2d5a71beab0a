/*
 * Chooses the frame of an animated picture for a moment in time, guards the loading of its frame
 * files and plays its sound. Time becomes a frame number that goes with the rotation to the base
 * class's GetImage, and a file base must pass the path check before the base class loads anything.
 * The template list is a single process-wide pointer, swapped and read atomically.
 */
#include "rules/AnimationTemplate.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/AppEnvironment.h"
#include "core/BCString.h"
#include "platform/HostServices.h"
#include "rules/UnitImageEnvironment.h"

namespace {
std::atomic<IAnimationTemplateSource*> g_pTemplateSource{nullptr};

// True when the relative path has no step out of its folder.
bool StaysUnderProgramFolder(const CString& base) {
    if (base.IsEmpty() || base[0] == L'/' || base[0] == L'\\' || base.Find(L':') >= 0) return false;
    int start = 0;
    // The loop runs one past the end so that the last step is checked too: "a/.." is refused,
    // while "a..b" passes because only a whole step counts.
    for (int i = 0; i <= base.GetLength(); ++i) {
        if (i < base.GetLength() && base[i] != L'/' && base[i] != L'\\') continue;
        if (base.Mid(start, i - start) == L"..") return false;
        start = i + 1;
    }
    return true;
}
}  // namespace

IAnimationTemplateSource* qel::GetAnimationTemplateSource() { return g_pTemplateSource.load(); }
void qel::SetAnimationTemplateSource(IAnimationTemplateSource* source) { g_pTemplateSource.store(source); }

const CUnitImageFrame* CAnimationTemplate::GetFrameImage(int rotation, double elapsedSeconds) const {
    const int frames = GetFrameCount();
    // The negated comparison turns away NaN as well as negative times.
    if (frames <= 0 || GetFrameTime() <= 0.0f || !(elapsedSeconds >= 0.0)) return nullptr;
    const double steps = elapsedSeconds / GetFrameTime();
    if (!std::isfinite(steps) || (!IsCycling() && steps >= frames)) return nullptr;
    // With 4 frames of 0.5 s, 2.6 s is step 5.2: a cycling template shows frame 1, any other has
    // already returned null. Wrapping before the cast keeps long run times within int.
    const int frame = IsCycling() ? static_cast<int>(std::fmod(steps, static_cast<double>(frames)))
                                  : static_cast<int>(steps);
    return GetImage(std::max(std::min(rotation, GetRotationCount() - 1), 0), frame);
}

bool CAnimationTemplate::LoadPNGSequence() {
    if (!StaysUnderProgramFolder(GetFileBase())) {
        ReportPictureError(
            FormatString(L"Error: Could not find file (%s)\nCAnimationTemplate::LoadPNGSequence", GetFileBase()));
        return false;
    }
    return CUnitAnimationSequence::LoadPNGSequence();
}

void CAnimationTemplate::PlaySound() const {
    if (GetSoundName().IsEmpty() || !qel::AreSoundEffectsOn()) return;
    const CString name = CBCString::FileNameFromPath(GetSoundName());
    if (!name.IsEmpty()) qel::GetHostServices().PlaySound(name);
}
