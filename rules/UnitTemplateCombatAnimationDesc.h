// CUnitTemplateCombatAnimationDesc: how one kind of shot of a unit template is
// animated (pauses between shots, image keywords, animation at the target).
#pragma once

#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;
class CUnitTemplate;

class CUnitTemplateCombatAnimationDesc {
public:
    explicit CUnitTemplateCombatAnimationDesc(CUnitTemplate* owner) : m_pOwner(owner) {}

    // Reading
    void ReadXML(const CBCXMLItem& element);
    void Read(CByteStream& stream);
    // Comma-separated numbers; only values above 0 are kept.
    void SetPauses(const CString& text);

    // Queries
    // A random listed pause (0.3 without any) with a small jitter; never below 0.01.
    float GetPause() const;
    const std::vector<float>& GetPauses() const { return m_fPauses; }
    CUnitTemplate* GetOwner() const { return m_pOwner; }

    CString m_strName;                // what an attack's Animation refers to
    CString m_strAnimationKeyword;    // the unit image's combat animation
    CString m_strIntermediateKeyword;
    CString m_strTargetAnimation;     // animation shown at the target

private:
    CUnitTemplate* m_pOwner;          // not owned
    std::vector<float> m_fPauses;     // seconds between shots
};
