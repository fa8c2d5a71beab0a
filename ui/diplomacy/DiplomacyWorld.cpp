/*
 * Looks up the world, players and flags that the diplomacy windows work with, and sends trade
 * offers. The lookups go through application globals and answer null, 0 or an empty text when
 * something is absent, so callers must test the result. SendTradeOfferEvent works on a copy of the
 * offer and uses MirrorTradeAgreement to put the sender on side 0 before stamping it.
 */
#include "ui/diplomacy/DiplomacyWorld.h"

#include <algorithm>
#include <utility>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "objects/GameEvent.h"
#include "server/GameEventsMail.h"
#include "mapview/images/AppImages.h"
#include "world/Player.h"
#include "server/TradeAgreement.h"
#include "world/WorldDescPlayer.h"

CWorldDescPlayer* DiplomacyPlayerWorld() {
    // The main dialog's state is preferred over g_pCurrentAppState. If its world is not a
    // CWorldDescPlayer the cast gives null and the local player's world is used instead.
    CAppState* state = g_pMainDlg && g_pMainDlg->GetCurrentState() ? g_pMainDlg->GetCurrentState() : g_pCurrentAppState;
    if (auto* shown = state ? dynamic_cast<CWorldDescPlayer*>(state->GetWorldDesc()) : nullptr) return shown;
    return g_pCommonState ? g_pCommonState->GetLocalPlayerWorld() : nullptr;
}

int DiplomacyCurrentTurn() {
    const CWorldDescPlayer* world = DiplomacyPlayerWorld();
    return world ? world->GetCurrentTurn() : 0;
}

CPlayer* DiplomacyPlayer(int number) {
    return number > 0 && g_pCommonState ? g_pCommonState->GetPlayer(number) : nullptr;
}

CMaskedBitmap* DiplomacyFlag(const CPlayer* player) {
    if (!player || !g_pAppImages) return nullptr;
    CString name = player->GetFlagName();
    // A flag name may carry its file extension, but the lookup is made without it: "Red.BMP"
    // becomes "Red", whatever the case.
    if (name.Right(4).CompareNoCase(L".bmp") == 0) name = name.Left(name.GetLength() - 4);
    return g_pAppImages->FindFlagBitmap(name);
}

CString DiplomacyFlagFile(const CPlayer* player) {
    return player && !player->GetFlagName().IsEmpty() ? player->GetFlagImagePath() : CString();
}

// Everything stored per side has to be swapped here, so a new per-side field needs its own line.
// Applying the function twice restores the original.
void MirrorTradeAgreement(CTradeAgreement& a) {
    std::swap(a.m_nPartyA, a.m_nPartyB);
    for (int good = 0; good < 4; ++good) {
        std::swap(a.OneTime(good, 0), a.OneTime(good, 1));
        std::swap(a.PerTurn(good, 0), a.PerTurn(good, 1));
    }
    std::swap(a.m_Units[0], a.m_Units[1]);
    std::swap(a.m_Cities[0], a.m_Cities[1]);
    std::swap(a.m_Sites[0], a.m_Sites[1]);
    std::swap(a.m_bMapCopy[0], a.m_bMapCopy[1]);
    std::swap(a.m_bMapView[0], a.m_bMapView[1]);
    std::swap(a.m_Technologies[0], a.m_Technologies[1]);
    std::swap(a.m_AttackTargets[0], a.m_AttackTargets[1]);
    std::swap(a.m_nResponse[0], a.m_nResponse[1]);
}

CString SendTradeOfferEvent(CWorldDescPlayer& world, const CTradeAgreement& offer) {
    const int own = world.GetOwnPlayer();
    if (own <= 0 || (offer.m_nPartyA != own && offer.m_nPartyB != own)) return CString();
    CGameEventRef ref = MakeGameEvent<CGameEvent_TradeAgreement>();
    auto& event = static_cast<CGameEvent_TradeAgreement&>(*ref);
    CTradeAgreement& sent = event.GetAgreement();
    sent.CopyFrom(offer);
    // From here on side 0 is the sender. For own player 3, an offer with parties 5 and 3 becomes 3
    // and 5, so m_nPartyB below is the partner, 5.
    if (sent.m_nPartyA != own) MirrorTradeAgreement(sent);
    sent.m_strName = CWorldDesc::MakeUniqueId();
    sent.m_nState = CTradeAgreement::enumWaiting;
    sent.m_nAuthor = own;
    // Made now and agreed by its writer: the partner may accept it this turn
    // only, and the writer may take it back until then.
    sent.m_nOfferTurn = world.GetCurrentTurn();
    // Set after the mirroring, because index 0 means the sender only then. The partner's answer is
    // cleared in case the copied offer already held one.
    sent.m_nResponse[0] = CTradeAgreement::enumAccept;
    sent.m_nResponse[1] = 0;
    event.m_nProposer = own;
    event.m_nPartner = sent.m_nPartyB;
    // Applied to the world first, which keeps it.
    if (!event.Send(world)) return CString();
    return sent.m_strName;
}
