#include "server/SmallGameReplayItem.h"

#include "core/ByteStream.h"

namespace {
constexpr int kItemBytes = 20;
}

void CSmallGameReplayItemList::Serialize(CByteStream& stream) const {
    stream.WriteInt32(1);
    stream.WriteInt32(static_cast<int32_t>(m_Items.size()));
    for (const CSmallGameReplayItem& item : m_Items) {
        stream.WriteInt32(item.m_iId);
        stream.WriteFloat(item.m_fX);
        stream.WriteFloat(item.m_fY);
        stream.WriteInt32(item.m_iOwner);
        stream.WriteInt32(item.m_iTurn);
    }
}

bool CSmallGameReplayItemList::Load(CByteStream& stream) {
    const int version = stream.GetInt32();
    const int count = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || count < 0 || count > stream.GetRemaining() / kItemBytes) {
        stream.SetOverrun();
        return false;
    }
    std::vector<CSmallGameReplayItem> items(static_cast<size_t>(count));
    for (CSmallGameReplayItem& item : items) {
        item.m_iId = stream.GetInt32();
        item.m_fX = stream.GetFloat();
        item.m_fY = stream.GetFloat();
        item.m_iOwner = stream.GetInt32();
        item.m_iTurn = stream.GetInt32();
    }
    if (stream.HasOverrun()) return false;
    m_Items = std::move(items);
    return true;
}
