// Feeds arbitrary bytes to the message reader, as they come from a peer's data
// block or a play-by-email event: every kind's fields, counts and texts, the
// legacy form and the records other subsystems own. Nothing may leave the
// buffer or allocate beyond what the bytes can hold; a message that reads
// must write and read back.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ByteStream.h"
#include "net/Message.h"
#include "net/MessageRecord.h"

namespace {

// Stands for the records of other subsystems: a counted run of int32s.
class CFuzzRecord : public CMessageRecord {
public:
    void Write(CByteStream& s) const override {
        s.WriteInt32(m_iCount);
        for (int i = 0; i < m_iCount; ++i) s.WriteInt32(i);
    }
    bool Read(CByteStream& s) override {
        m_iCount = s.GetInt32();
        if (m_iCount < 0 || m_iCount > s.GetRemaining() / 4) return false;
        for (int i = 0; i < m_iCount; ++i) s.GetInt32();
        return !s.HasOverrun();
    }
    std::unique_ptr<CMessageRecord> Duplicate() const override { return std::make_unique<CFuzzRecord>(*this); }
    int m_iCount = 0;
};

std::unique_ptr<CMessageRecord> MakeRecord() { return std::make_unique<CFuzzRecord>(); }

bool Setup() {
    for (int kind = 0; kind < static_cast<int>(EMessageRecord::Count); ++kind)
        SetMessageRecordFactory(static_cast<EMessageRecord>(kind), &MakeRecord);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    CByteStream s;
    s.WriteRaw(data, static_cast<int>(size));
    std::unique_ptr<CMessage0> message = ReadPBEMMessage(s);
    if (!message) return 0;
    if (message->GetKind() == 2) {
        auto& kind = static_cast<CMessage2&>(*message);
        std::unique_ptr<CMessage2> copy = kind.Clone();
        CByteStream again;
        kind.Write(again);
        again.SetPosition(0);
        if (!ReadMessage2(again, nullptr)) __builtin_trap();
    } else {
        auto& legacy = static_cast<CMessage&>(*message);
        CByteStream again;
        legacy.WritePBEM(again);
        if (!ReadPBEMMessage(again)) __builtin_trap();
    }
    return 0;
}
