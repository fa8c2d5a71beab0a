/*
 * Saves, restores and copies the mail record that a peer gives the server to pass on. Write and
 * Read share one field order, and Read also takes the older form without a version. Duplicate
 * relies on CopyFrom, so a new field has to be added in all three places. Each record owns its
 * agreement, and a copy gets a separate one.
 */
#include "server/InternalMail.h"

#include "core/ByteStream.h"
#include "server/TradeAgreement.h"

CInternalMail::CInternalMail() = default;
CInternalMail::~CInternalMail() = default;

void CInternalMail::SetAgreement(std::unique_ptr<CTradeAgreement> agreement) { m_pAgreement = std::move(agreement); }

void CInternalMail::Write(CByteStream& stream) const {
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_nSender);
    m_Recipients.Serialize(stream);
    stream.WriteAnsiString(m_strSubject);
    stream.WriteAnsiString(m_strDate);
    stream.WriteAnsiString(m_strBody);
    stream.WriteBool(m_bRead);
    stream.WriteBool(m_bAnswered);
    stream.WriteBool(m_bThirdFlag);
    stream.WriteAnsiString(m_strKey);
    m_SecondPlayers.Serialize(stream);
    stream.WriteAnsiString(m_strExtra);
    stream.WriteBool(m_pAgreement != nullptr);
    if (m_pAgreement) m_pAgreement->Write(stream);
}

bool CInternalMail::Read(CByteStream& stream) {
    const int32_t first = stream.GetInt32();
    // A first value of 20 is the version, with the sender behind it. A first value of 3 is the
    // sender of an older record.
    const bool versioned = first >= kVersion;
    m_nSender = versioned ? stream.GetInt32() : first;
    m_Recipients.RemoveAll();
    if (!m_Recipients.Deserialize(stream)) return false;
    stream.ReadAnsiString(m_strSubject);
    stream.ReadAnsiString(m_strDate);
    stream.ReadAnsiString(m_strBody);
    m_bRead = stream.GetBool();
    m_bAnswered = stream.GetBool();
    m_bThirdFlag = stream.GetBool();
    stream.ReadAnsiString(m_strKey);
    m_SecondPlayers.RemoveAll();
    if (!m_SecondPlayers.Deserialize(stream)) return false;
    if (versioned)
        stream.ReadAnsiString(m_strExtra);
    else {
        m_strExtra = CString();
        // The older form has a number here instead of the extra text. It is read and dropped so
        // that the agreement flag comes next.
        stream.GetInt32();
    }
    if (stream.GetBool()) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->Read(stream);
        m_pAgreement = std::move(agreement);
    }
    // An overrun is reported only here, when the fields have already been changed, so a caller
    // must discard the record on false.
    return !stream.HasOverrun();
}

void CInternalMail::CopyFrom(const CInternalMail& other) {
    if (&other == this) return;
    m_nSender = other.m_nSender;
    m_Recipients = other.m_Recipients;
    m_strSubject = other.m_strSubject;
    m_strDate = other.m_strDate;
    m_strBody = other.m_strBody;
    m_bRead = other.m_bRead;
    m_bAnswered = other.m_bAnswered;
    m_bThirdFlag = other.m_bThirdFlag;
    m_strKey = other.m_strKey;
    m_SecondPlayers = other.m_SecondPlayers;
    m_strExtra = other.m_strExtra;
    // Without this, the target would keep an agreement that the source does not have.
    if (!other.m_pAgreement) {
        m_pAgreement.reset();
        return;
    }
    // An agreement already held is overwritten in place, so pointers to it stay valid.
    if (!m_pAgreement) m_pAgreement = std::make_unique<CTradeAgreement>();
    m_pAgreement->CopyFrom(*other.m_pAgreement);
}

std::unique_ptr<CMessageRecord> CInternalMail::Duplicate() const {
    auto copy = std::make_unique<CInternalMail>();
    copy->CopyFrom(*this);
    return copy;
}

void RegisterInternalMailRecord() {
    SetMessageRecordFactory(EMessageRecord::InternalMail,
                            []() -> std::unique_ptr<CMessageRecord> { return std::make_unique<CInternalMail>(); });
}
