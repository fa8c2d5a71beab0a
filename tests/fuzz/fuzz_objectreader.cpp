// Feeds arbitrary bytes to the object reader: frames with known and unknown ids
// and tags, records cut short, handles read from the same bytes. Nothing may
// leave the buffer, and an unknown frame must leave the cursor where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "core/ResourcePtr.h"
#include "core/ResourceTable.h"
#include "core/StreamObject.h"

namespace {

class CRecord : public CStreamObject {
public:
    CResourceUPtr<CResourceObj> m_target;
};

// Header or tag, a version, a handle, then a counted list of int32s.
std::unique_ptr<CStreamObject> ReadRecord(CByteStream& s, CWorldDesc*) {
    auto record = std::make_unique<CRecord>();
    if (s.PeekByte() == 0) {
        SkipClassId(s, 0);
    } else {
        s.GetStringA();
    }
    s.GetByte();
    record->m_target.Deserialize(s);
    int n = s.GetInt32();
    if (n < 0 || n > s.GetRemaining() / 4) {
        s.SetOverrun();
        return record;
    }
    for (int i = 0; i < n; ++i) s.GetInt32();
    return record;
}

std::unique_ptr<CStreamObject> Discard(CByteStream& s, CWorldDesc* world) {
    ReadRecord(s, world);
    return nullptr;
}

bool Init() {
    RegisterClassIds();
    for (int id : kRegisteredClassIds) RegisterClassId(id, &ReadRecord);
    RegisterTagCreator(SaveTag::CAirfield_ServerToPlayerFlat, &ReadRecord);
    RegisterTagCreator(SaveTag::CAirfield_PlayerToServerFlat, &ReadRecord);
    RegisterTagCreator(SaveTag::CUnit, &ReadRecord);
    RegisterTagCreator(SaveTag::CGameEventStarvation, &Discard);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool initialised = Init();
    (void)initialised;

    CResourceTable table;
    CResourceObj objects[4];
    for (auto& object : objects) table.AddObject(&object, 0);

    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    s.SetPosition(0);
    while (s.GetRemaining() > 0 && !s.HasOverrun()) {
        const int start = s.GetPosition();
        EObjectRead status = EObjectRead::Object;
        std::unique_ptr<CStreamObject> object = ReadObject(s, nullptr, &status);
        if (status == EObjectRead::Unknown) {
            if (object || s.GetPosition() != start) std::abort();
            break;
        }
        if (auto* record = dynamic_cast<CRecord*>(object.get())) {
            record->m_target.SetTable(&table);
            record->m_target.Get();
        }
        if (s.GetPosition() == start) break;
    }
    return 0;
}
