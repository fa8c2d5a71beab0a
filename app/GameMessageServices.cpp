/*
 * Sets up what received messages need: the readers and factories of the records they carry, and
 * the global table of services. A CGameMessageServices builds its own services, registers the
 * records, saves the table as it found it and then points it at its own; the destructor puts the
 * saved table back.
 */
#include "app/GameMessageServices.h"

#include "ai/AIMessageRouting.h"
#include "ai/TradeDesires.h"
#include "app/CommonState.h"
#include "app/MessageCommonState.h"
#include "core/ClassIdRegistry.h"
#include "net/Message.h"
#include "objects/GameEventKinds.h"
#include "server/AITradeOffers.h"
#include "server/GameEventsMail.h"
#include "server/InternalMail.h"
#include "server/MessageTurnServer.h"
#include "server/NationalGameEvent.h"
#include "server/PlayerToServerUpdate.h"
#include "server/ServerToPlayerUpdate.h"

void RegisterMessageRecords() {
    // The static initialiser runs these registrations once per process, even when two threads
    // arrive together.
    static const bool kinds = [] {
        RegisterClassIds();
        RegisterMessageClassIds();
        RegisterGameEventKinds();
        RegisterMailAndTradeOfferEvents();
        return true;
    }();
    (void)kinds;
    // The readers again each time: tests swap them for their own.
    RegisterNationalGameEvents();
    RegisterServerToPlayerUpdateRecord();
    RegisterPlayerToServerUpdateRecord();
    RegisterTradeAgreementRecord();
    RegisterInternalMailRecord();
    CTradeDesires::InstallFactory();
    SetMessageRecordFactory(EMessageRecord::ServerWorld, [] { return std::unique_ptr<CMessageRecord>(new CServerWorldRecord); });
}

// The turn server gets a function that looks the server world up, not a pointer, since that world
// can come and go. The function holds state by reference, so state must outlive this object.
CGameMessageServices::CGameMessageServices(CCommonState& state, IMessageScreens* screens)
    : m_pCommonState(std::make_unique<CMessageCommonState>(state)),
      m_pTurnServer(std::make_unique<CMessageTurnServer>([&state] { return state.GetServerWorld(); })),
      m_pComputerPlayers(
          std::make_unique<CAIMessageRouting>(state.GetAIPlayerManager(), &ReadAITradeOffer, &ReadAIIncomingMail)) {
    RegisterMessageRecords();
    CMessageServices& services = GetMessageServices();
    m_Previous = services;
    services.pCommonState = m_pCommonState.get();
    services.pTurnServer = m_pTurnServer.get();
    services.pComputerPlayers = m_pComputerPlayers.get();
    services.pScreens = screens;
}

// Runs before the members are freed, so the table has let go of them by then. Nested instances
// must end in reverse order of creation.
CGameMessageServices::~CGameMessageServices() { GetMessageServices() = m_Previous; }

void CGameMessageServices::SetScreens(IMessageScreens* screens) { GetMessageServices().pScreens = screens; }
