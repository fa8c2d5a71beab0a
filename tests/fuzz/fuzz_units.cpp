// Feeds arbitrary bytes to the unit readers: the "Y4" save section (with the
// mobile's "Y2" and the object's sections), the "X6" and "X7" records and the
// mobile section alone. The first byte picks the reader. Any template name
// finds one small template, so reads get past it. Nothing may leave the
// buffer, allocate without bound or hang; what reads cleanly is written again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/GameEventKinds.h"
#include "objects/ObjectServices.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "RecordFuzzing.h"

namespace {

class AnyTemplate : public IObjectServices {
public:
    AnyTemplate() : m_Set(std::make_unique<CUnitset>()), m_Template(m_Set.get()) {
        CBCXMLDocument doc;
        doc.Parse("<Unit><InternalName>T</InternalName><MaxHP>10</MaxHP></Unit>");
        m_Template.ReadXML(*doc.GetRoot().GetChildren().front(), m_Set.get());
    }
    const CUnitTemplate* FindUnitTemplate(const CString& name) override {
        return name.IsEmpty() ? nullptr : &m_Template;
    }

private:
    std::unique_ptr<CUnitset> m_Set;
    CUnitTemplate m_Template;
};

bool Init() {
    RegisterClassIds();
    RegisterGameEventKinds();
    static AnyTemplate services;
    SetObjectServices(&services);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool initialised = Init();
    (void)initialised;
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 5) {
        case 0: qel::fuzz::ReadAndWrite<CUnit>(in); break;
        case 1: qel::fuzz::ReadAndWrite<CUnit_ServerToPlayerFlat>(in); break;
        case 2: qel::fuzz::ReadAndWrite<CUnit_PlayerToServerFlat>(in); break;
        case 3: {
            CUnit unit;
            unit.CPoiMobile::Deserialize(in);
            if (in.HasOverrun()) break;
            CByteStream out;
            unit.CPoiMobile::Serialize(out);
            break;
        }
        default: {
            CUnit_ServerToPlayerFlat flat;
            flat.Deserialize(in);
            if (in.HasOverrun()) break;
            CUnit unit;
            unit.ApplyRecord(flat);
            break;
        }
    }
    return 0;
}
