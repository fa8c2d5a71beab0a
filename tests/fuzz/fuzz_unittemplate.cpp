// Unit template, attack and animation records and unit types from arbitrary
// bytes and text: nothing may leave the buffer and every read must end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

// A small unit set so type names and ids resolve.
CUnitset& SharedUnitset() {
    // Built on the first call and kept until the process ends, so every input sees the same two
    // combat and three movement types.
    static CUnitset* set = [] {
        auto* s = new CUnitset;
        // Each type is made by writing a record and letting the type's own reader load it. The
        // writes must keep the order and widths that Deserialize expects, so a change of that
        // format has to be repeated here.
        for (const wchar_t* name : {L"Infantry", L"Armor"}) {
            CByteStream b;
            b.WriteByte(3);
            b.WriteUnicodeString(name);
            b.WriteUnicodeString(L"Red");
            b.WriteBool(false);
            b.WriteInt32(0);
            b.WriteFloat(1.0f);
            b.WriteInt32(0);
            b.WriteFloat(1.0f);
            b.WriteByte(0);
            b.SetPosition(0);
            auto t = std::make_unique<CCombatUnitType>();
            t->Deserialize(b);
            s->AddCombatUnitType(std::move(t));
        }
        // The three types share the name M and differ in the number, which is written twice: as 32
        // bits and again as one byte.
        for (int kind : {1, 2, 3}) {
            CByteStream b;
            b.WriteByte(4);
            b.WriteInt32(kind);
            b.WriteUnicodeString(L"M");
            b.WriteByte(static_cast<uint8_t>(kind));
            b.WriteByte(0);
            b.WriteByte(0);
            b.SetPosition(0);
            auto t = std::make_unique<CMovementUnitType>();
            t->Deserialize(b);
            s->AddMovementUnitType(std::move(t));
        }
        return s;
    }();
    return *set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CUnitset& set = SharedUnitset();
    const uint8_t selector = data[0];
    CByteStream s;
    s.WriteRaw(data + 1, static_cast<int>(size - 1));
    s.WriteByte(0);  // keep the block allocated even for one-byte inputs
    // Takes the padding byte off again, so the length is that of the input. For a one-byte input
    // the length is 0 and the first read already runs past the end.
    s.SetLength(static_cast<int>(size - 1));
    s.SetPosition(0);
    switch (selector % 6) {
        case 0: {
            CUnitTemplate t(&set);
            t.Read(s);
            t.GetMaxAttackRange();
            t.GetDefaultTerrainDefense();
            break;
        }
        case 1: {
            // Declared before the attack that points to it, so it is destroyed after it.
            CUnitTemplate owner(&set);
            CAttackVs a(&owner);
            a.Read(s);
            a.GetTargetTypeName();
            break;
        }
        case 2: {
            CUnitTemplateCombatAnimationDesc d(nullptr);
            d.Read(s);
            break;
        }
        case 3: {
            CCombatUnitType c;
            c.Deserialize(s);
            // Reads on from where the combat type stopped, even if that read already ran out of
            // bytes.
            CMovementUnitType m;
            m.Deserialize(s);
            break;
        }
        // Takes the remainders 4 and 5, so text gets two of the six slots; a first byte of 11
        // lands here.
        default: {
            CBCXMLDocument doc;
            doc.Parse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
            // Every child goes to all three readers whatever its tag, so each also meets elements
            // meant for another. The objects are new for each child, so nothing carries over.
            for (const auto& child : doc.GetRoot().GetChildren()) {
                CUnitTemplate t(&set);
                t.ReadXML(*child, &set);
                CCombatUnitType c;
                c.ReadXML(*child);
                CMovementUnitType m;
                m.ReadXML(*child);
            }
            break;
        }
    }
    return 0;
}
