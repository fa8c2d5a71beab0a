// CAnimationTemplate: the image sequence every animated picture on the map is
// drawn from (rotations by frames, a frame time, an anchor, a drawing layer
// and a sound). Its record is the unit images' sequence record, so templates
// move between ".unit2" files and the graphics bundle unchanged.
//
// IAnimationTemplateSource: the graphics bundle's template list as the rules'
// animation library reaches it. The shell installs the bundle at start-up;
// without one no template is found or loaded.
#pragma once

#include "rules/UnitAnimationSequence.h"

class CAnimationTemplate : public CUnitAnimationSequence {
public:
    // Seconds the sequence runs once: frames x frame time.
    double GetLength() const { return GetFrameCount() * static_cast<double>(GetFrameTime()); }

    // The frame shown `elapsed` seconds after the start, for the rotation
    // (clamped into the grid). A cycling template wraps round its frames; a
    // non-cycling one gives null once its length has passed, and a template
    // without frames always gives null.
    const CUnitImageFrame* GetFrameImage(int rotation, double elapsedSeconds) const;

    // Loads the frames as the sequence does, but only from a file base that
    // stays under the program folder (no absolute path, no ".." step); any
    // other base is refused with the not-found message.
    bool LoadPNGSequence();

    // Plays the sound named by the template (its bare file name) when sound
    // effects are on; nothing for an empty name.
    void PlaySound() const;
};

class IAnimationTemplateSource {
public:
    virtual ~IAnimationTemplateSource() = default;
    // The first template of the list with that name (case-sensitive), else null.
    virtual CAnimationTemplate* FindAnimationTemplate(const CString& name) = 0;
    // Reads "Data\Images\Animations\<name>\_ImageDesc.anim" and its frames;
    // a template that loads is appended to the list and returned, else null.
    virtual CAnimationTemplate* LoadAnimationTemplate(const CString& name) = 0;
};

namespace qel {
// The installed template list (null until the shell installs one).
IAnimationTemplateSource* GetAnimationTemplateSource();
// Installs the list; null removes it. The caller keeps ownership.
void SetAnimationTemplateSource(IAnimationTemplateSource* source);
}  // namespace qel
