// CAIMessageOutbox: a computer player's diplomacy sent through the program's
// message manager.
#pragma once

#include <functional>

#include "ai/AIDiplomacyOutbox.h"

class CMessageManager;

class CAIMessageOutbox : public IAIDiplomacyOutbox {
public:
    // Internal mail travels as a game event owned by the server world, which
    // hands in its sender.
    using MailSender = std::function<void(const CAIMail&)>;

    explicit CAIMessageOutbox(CMessageManager& manager, MailSender mailSender = {})
        : m_Manager(manager), m_MailSender(std::move(mailSender)) {}

    void DeclareWar(int senderTargetId, int onPlayer) override;
    void SendMail(const CAIMail& mail) override;
    void SendResign(int senderTargetId, int player) override;
    void SendTradeAgreementResponse(int senderTargetId, int response, const CString& agreementName) override;
    void SendTradeDesires(int senderTargetId, int recipientTargetId, const CTradeDesires& desires) override;

private:
    CMessageManager& m_Manager;
    MailSender m_MailSender;
};
