/*
 * Turns a computer player's drafted mail into an in-game mail event and sends it from the server
 * world. The draft's sender, addressee, texts, answer options and unit ids are copied over, a
 * peace treaty is attached when the draft asks for one, and Send's result goes back to the caller.
 */
#include "ai/AIComputerMail.h"

#include "ai/AIDiplomacyOutbox.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "server/WorldDescServer.h"

bool SendComputerMail(CWorldDescServer& world, const CAIMail& mail, const std::function<void(CMessage2&)>& sink) {
    CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
    auto& event = static_cast<CGameEvent_IMail&>(*ref);
    event.m_nSender = mail.m_iFrom;
    event.m_Addressees.AddTail(mail.m_iTo);
    event.SetSubject(mail.m_strSubject);
    event.SetText(mail.m_strBody);
    event.m_nMailKind = mail.m_iKind;
    event.m_nRequestId = mail.m_iRequestId;
    event.m_nValueB = mail.m_iValueB;
    // Stamped with the world's current turn; the treaty below carries the draft's own offer turn
    // instead.
    event.m_nTurn = world.GetCurrentTurn();
    for (const auto& [value, text] : mail.m_Options) event.AddResponseOption(value, text);
    for (int id : mail.m_UnitIds) event.m_FirstIds.AddTail(id);
    if (mail.m_bPeaceTreaty) {
        auto treaty = std::make_unique<CTradeAgreement>();
        treaty->m_strName = mail.m_strAgreementName;
        treaty->m_nPartyA = mail.m_iFrom;
        treaty->m_nPartyB = mail.m_iTo;
        treaty->m_bPeaceTreaty = true;
        treaty->m_nAuthor = mail.m_iFrom;
        treaty->m_nOfferTurn = mail.m_iOfferTurn;
        treaty->m_nResponse[0] = 1;
        treaty->m_nState = CTradeAgreement::enumWaiting;
        // The event takes over ownership, so the treaty pointer is empty from here on.
        event.SetAgreement(std::move(treaty));
    }
    return event.Send(world, sink);
}
