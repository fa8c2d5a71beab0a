// Feeds bytes to the player world's save reader (a 200 x 200-unit world):
// either as they come, or as changes to a valid save (bytes xor-ed in at an
// offset, the save cut at a length), so the deep sections are reached too.
// Nothing may leave the buffer or hang; a load that succeeds is written again.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/ByteStream.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

const CByteStream& ValidSave(const CWorldBuildDesc& settings) {
    static const CByteStream save = [&] {
        CWorldDescPlayer world(&settings, 2, false);
        world.GetResearchQueueRef() = {L"A", L"B"};
        world.GetBonusTechnologiesRef() = {L"B"};
        world.SetSneakAttackAllowed(3, true);
        auto line = std::make_unique<CInstantMessageLine>();
        line->m_strText = L"hello";
        world.AddEventMessage(std::move(line));
        auto group = std::make_unique<CChatGroup>();
        group->m_strName = L"g";
        group->m_Players.AddTail(1);
        world.AddChatGroup(std::move(group));
        world.GetTerrainMap()->SetCell(3, 3, 9);
        CByteStream stream;
        world.Serialize(stream);
        return stream;
    }();
    return save;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    CWorldBuildDesc settings;
    settings.SetWorldSize(200, 200);
    settings.m_bWrapX = (data[0] & 2) != 0;
    CByteStream input;
    if (data[0] & 1) {
        const CByteStream& save = ValidSave(settings);
        const int length = save.GetLength();
        const int offset = (data[1] | data[2] << 8) % length;
        const int cut = length - (data[3] | data[4] << 8) % 64;
        std::vector<uint8_t> bytes(save.GetData(), save.GetData() + length);
        for (size_t i = 5; i < size && offset + static_cast<int>(i - 5) < length; ++i) bytes[offset + (i - 5)] ^= data[i];
        input.WriteRaw(bytes.data(), cut);
    } else {
        input.WriteRaw(data + 1, static_cast<int>(size - 1));
    }
    input.SetPosition(0);
    CWorldDescPlayer world(&settings, 1, false);
    if (world.Deserialize(input)) {
        CByteStream out;
        world.Serialize(out);
    }
    return 0;
}
