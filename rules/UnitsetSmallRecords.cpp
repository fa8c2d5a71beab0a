// Readers of unit categories and analysis sets, and the animation library.
#include "core/BCXMLItem.h"
#include "core/ByteStream.h"
#include "rules/AnalysisUnitTemplateList.h"
#include "rules/AnimationLibrary.h"
#include "rules/RecordReading.h"
#include "rules/UnitCategory.h"

using namespace qel::rules;

void CUnitCategory::ReadXML(const CBCXMLItem* element) {
    m_strName = ChildText(element, "Name");
    m_bFieldOrder = ChildFlag(element, "FieldOrder");
}

bool CUnitCategory::Deserialize(CByteStream& stream) {
    const int version = stream.GetByte();
    m_strName = ReadText(stream, version <= 1);
    m_bFieldOrder = stream.GetByte() != 0;
    return !stream.HasOverrun();
}

void CAnalysisUnitTemplateList::ReadXML(const CBCXMLItem* element) {
    m_strName = ChildText(element, "Name");
    for (const CBCXMLItem* unit : Children(element, "Unit")) m_names.push_back(ItemText(unit));
}

bool CAnalysisUnitTemplateList::Deserialize(CByteStream& stream) {
    stream.GetByte();  // version
    m_strName = ReadText(stream, true);
    return ReadNameList(stream, true, m_names) && !stream.HasOverrun();
}

namespace {
qel::RulesAnimationLoader& AnimationLoader() {
    static qel::RulesAnimationLoader loader;
    return loader;
}
}  // namespace

void qel::SetRulesAnimationLoader(RulesAnimationLoader loader) { AnimationLoader() = std::move(loader); }

qel::CRulesAnimation* CAnimationLibrary::Find(const CString& name) const {
    for (const auto& [held, animation] : m_animations)
        if (held == name) return animation.get();
    return nullptr;
}

qel::CRulesAnimation* CAnimationLibrary::FindOrLoad(const CString& name) {
    if (qel::CRulesAnimation* held = Find(name)) return held;
    const qel::RulesAnimationLoader& loader = AnimationLoader();
    if (!loader) return nullptr;
    std::unique_ptr<qel::CRulesAnimation> animation = loader(name);
    if (!animation) return nullptr;
    m_animations.emplace_back(name, std::move(animation));
    return m_animations.back().second.get();
}
