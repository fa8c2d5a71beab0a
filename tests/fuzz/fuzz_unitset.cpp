// Whole unit sets from arbitrary bytes, in either form: the first byte picks
// the tag-text form (even) or the binary form (odd). Nothing may leave the
// buffer, every count must be bounded and every load must end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ByteStream.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool binary = (data[0] & 1) != 0;
    CUnitset set;
    bool loaded = false;
    if (binary) {
        CByteStream stream;
        stream.SetLength(static_cast<int>(size - 1));
        if (size > 1) std::copy(data + 1, data + size, stream.GetData());
        stream.SetPosition(0);
        loaded = set.ReadBinaryStream(stream);
    } else {
        const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
        loaded = set.LoadFromText(text, L"Small.(local).1.unitset");
    }
    if (!loaded) return 0;

    // The loaded set answers its own questions.
    for (const auto& t : set.GetUnitTemplates()) {
        set.FindUnitTemplate(t->GetInternalName());
        set.FindBuildOption(t->GetInternalName());
        set.GetAttackRangeAgainst(t.get(), set.GetUnitTemplates().front().get());
        set.GetAttritionBalance(t.get(), set.GetUnitTemplates().back().get());
    }
    for (int level = 0; level < 4; ++level) set.GetExperienceLevelName(level);
    set.GetExperienceMultiplier(25.0f);
    set.GetDescriptionHtml();
    set.GetStartingResource(L"Standard", L"Oil");
    return 0;
}
