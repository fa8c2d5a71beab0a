/*
 * Passes a computer player's diplomacy on as messages: most calls go straight to the message
 * manager, while mail goes to the sender given at construction.
 */
#include "ai/AIMessageOutbox.h"

#include "ai/TradeDesires.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "net/MessageTarget.h"

void CAIMessageOutbox::DeclareWar(int senderTargetId, int onPlayer) {
    m_Manager.SendDeclarationOfWar(senderTargetId, onPlayer);
}

void CAIMessageOutbox::SendMail(const CAIMail& mail) {
    // Without a mail sender the mail is silently dropped.
    if (m_MailSender) m_MailSender(mail);
}

void CAIMessageOutbox::SendResign(int senderTargetId, int player) {
    CMessageTargetManager* directory = GetMessageTargetManager();
    // With no target directory the resignation is addressed to id 0.
    m_Manager.SendResign(senderTargetId, directory ? directory->GetServerId() : 0, player);
}

void CAIMessageOutbox::SendTradeAgreementResponse(int senderTargetId, int response, const CString& agreementName) {
    m_Manager.SendTradeAgreementResponseToServer(senderTargetId, response, agreementName);
}

void CAIMessageOutbox::SendTradeDesires(int senderTargetId, int recipientTargetId, const CTradeDesires& desires) {
    CMessage2_TradeDesires message;
    message.SetSender(senderTargetId);
    message.AddTarget(recipientTargetId);
    // The message carries a duplicate, so it does not point at the caller's desires.
    message.m_pRecord = desires.Duplicate();
    m_Manager.SendMessage2(message);
}
