/*
 * Fills a shot animation's pause list from comma-separated text or from a binary record, and picks
 * from that list at random with a small jitter, so repeated calls vary.
 */
#include "rules/UnitTemplateCombatAnimationDesc.h"

#include "core/ByteStream.h"
#include "platform/Number.h"
#include "platform/Random.h"

void CUnitTemplateCombatAnimationDesc::SetPauses(const CString& text) {
    m_fPauses.clear();
    CString rest = text;
    while (!rest.IsEmpty()) {
        // The leading number is converted, then everything up to the next comma is cut off:
        // "0.5,0,1.2" leaves 0.5 and 1.2.
        const float value = static_cast<float>(qel::Wtof(rest.Str()));
        if (value > 0.0f) m_fPauses.push_back(value);
        const int comma = rest.Find(L',');
        rest = comma >= 0 ? rest.Mid(comma + 1) : CString();
    }
}

float CUnitTemplateCombatAnimationDesc::GetPause() const {
    // Without listed pauses the unit image's default pause would apply; the
    // image is not consulted here, so the fixed 0.3 stands in.
    float pause = 0.3f;
    if (!m_fPauses.empty()) pause = m_fPauses[static_cast<size_t>(qel::Rand()) % m_fPauses.size()];
    static const float kJitter[6] = {-0.04f, -0.02f, 0.0f, 0.01f, 0.03f, 0.05f};
    pause += kJitter[qel::Rand() % 6];
    // The jitter can push a short pause below zero: 0.02 - 0.04 gives -0.02, returned as 0.01.
    return pause < 0.0f ? 0.01f : pause;
}

void CUnitTemplateCombatAnimationDesc::Read(CByteStream& stream) {
    const int version = stream.GetByte();
    auto readText = [&](CString& out) {
        if (version <= 1) stream.ReadAnsiString(out);
        else out = stream.GetUnicodeString();
    };
    readText(m_strName);
    const int count = stream.GetInt32();
    // A pause takes four bytes, so a count of 10 with 36 bytes left is refused before the loop
    // starts.
    if (count < 0 || count > stream.GetRemaining() / 4) {
        stream.SetOverrun();
        return;
    }
    for (int i = 0; i < count; ++i) m_fPauses.push_back(stream.GetFloat());
    readText(m_strAnimationKeyword);
    readText(m_strIntermediateKeyword);
    readText(m_strTargetAnimation);
}
