// CInternalMail: a mail that a peer hands the server to pass on (message
// class id 10). The server acts only on its recipients and on the trade
// agreement that may travel with it; every other field is carried unchanged.
// The mail the windows list and show is the mail event (CGameEvent_IMail).
#pragma once

#include <cstdint>
#include <memory>

#include "core/IntList.h"
#include "net/MessageRecord.h"
#include "platform/String.h"

class CTradeAgreement;

class CInternalMail : public CMessageRecord {
public:
    static constexpr int32_t kVersion = 20;

    CInternalMail();
    ~CInternalMail() override;
    CInternalMail(const CInternalMail&) = delete;
    CInternalMail& operator=(const CInternalMail&) = delete;

    // Version 20 is written; the older form (no version, the sender first)
    // is told apart by a first int32 below 20. False on a short or bad stream.
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;
    std::unique_ptr<CMessageRecord> Duplicate() const override;
    void CopyFrom(const CInternalMail& other);

    CTradeAgreement* GetAgreement() const { return m_pAgreement.get(); }
    // Owns the agreement (null: none).
    void SetAgreement(std::unique_ptr<CTradeAgreement> agreement);

    int32_t m_nSender = -1;
    CIntList m_Recipients;
    CString m_strSubject;
    CString m_strDate;
    CString m_strBody;
    bool m_bRead = false;
    bool m_bAnswered = false;
    bool m_bThirdFlag = false;
    CString m_strKey;
    CIntList m_SecondPlayers;
    CString m_strExtra;

private:
    std::unique_ptr<CTradeAgreement> m_pAgreement;
};

// Installs the mail's reader for the messages that carry it.
void RegisterInternalMailRecord();
