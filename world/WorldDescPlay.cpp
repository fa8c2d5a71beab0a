// CWorldDesc: replay, teams, resignation, trade responses and the queries of
// the game screen over the world's objects.
#include <algorithm>
#include <cmath>

#include "core/BCString.h"
#include "core/LanguageTable.h"
#include "world/ChatRecords.h"
#include "world/MapLinePoint.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldServices.h"

// Switching replay on only sets the flag. Switching it off goes back to the start of the turn,
// with the flag already cleared, and then redraws the screen from that state.
void CWorldDesc::SetReplayMode(bool on) {
    m_bReplayMode = on;
    if (on) return;
    SeekToTurnStart();
    GetWorldServices().RefreshGameScreen();
}

CString CWorldDesc::GetDescriptionWithTurn() const {
    CString text = m_pSettings ? m_pSettings->GetGameDescription() : CString();
    CString turn;
    // The language entry is used as a format string, so a translation must keep exactly one
    // integer placeholder such as %d.
    turn.Format(GetLanguageText(2063, CString(L", Turn %d")).GetString(), GetCurrentTurn());
    return text + turn;
}

CString CWorldDesc::MakeUniqueId() { return CBCString::MakeUniqueId(); }

// An id that is already known is refused, and the refresh is posted only after the team was really
// recorded.
bool CWorldDesc::SuggestTeam(const CString& id, const CString& name, const CIntList& members, int suggester) {
    if (m_Relations.FindTeam(id)) return false;
    if (!m_Relations.SuggestTeam(id, name, 0, members, suggester)) return false;
    GetWorldServices().PostForeignRelationsRefresh();
    return true;
}

// Marks the player first, so that code reached by the later calls already finds the resignation
// and its turn in the record. An unknown player changes nothing.
void CWorldDesc::SetPlayerResigned(int player, bool keepObjects) {
    CPlayer* record = m_pSettings ? m_pSettings->FindPlayer(player) : nullptr;
    if (!record) return;
    record->m_bResigned = true;
    record->m_iTurnLeft = GetCurrentTurn();
    if (!keepObjects) StopPlayerObjects(player, false);
    IWorldServices& services = GetWorldServices();
    services.NotifyComputerPlayerResigned(this, player);
    // Computer players are told for any world, but the screen and the defeat notice concern only
    // the world on display.
    if (services.IsShownWorld(this)) {
        services.RefreshGameScreen();
        services.ShowPlayerHasLost(player);
    }
}

// Responder 0 selects messages that name no player and ignore detail. An empty result means there
// is nothing to report, and ApplyTradeAgreementResponse then adds no message.
CString CWorldDesc::GetTradeResponseText(int responder, int detail, int state) const {
    if (responder == 0) {
        switch (state) {
            case 4: return GetLanguageText(2064, CString(L"Ongoing trade agreement is now active."));
            case 8: return GetLanguageText(635, CString(L"Trade completed."));
            case 7: return GetLanguageText(2065, CString(L"Ongoing trade agreement was cancelled."));
            case 9: return GetLanguageText(2232, CString(L"Trade Failed (Insufficient Money or Resources)."));
            default: return CString();
        }
    }
    const CPlayer* record = m_pSettings ? m_pSettings->FindPlayer(responder) : nullptr;
    if (!record) return CString();
    CString pattern;
    // State 3 depends on detail: 2 is a decline and 3 a rejection. Other details fall through to
    // the final branch and give an empty text.
    if (state == 3 && detail == 2) {
        pattern = GetLanguageText(2066, CString(L"%s has declined the trade agreement."));
    } else if (state == 3 && detail == 3) {
        pattern = GetLanguageText(2067, CString(L"%s has rejected the trade agreement."));
    } else if (state == 4) {
        pattern = GetLanguageText(2071, CString(L"%s has accepted an ongoing trade agreement."));
    } else if (state == 5) {
        return GetLanguageText(2068, CString(L"Trade offer has expired."));
    } else if (state == 6) {
        pattern = GetLanguageText(2069, CString(L"%s has cancelled the trade offer."));
    } else if (state == 7) {
        pattern = GetLanguageText(2070, CString(L"%s has ended a trade agreement."));
    } else if (state == 8) {
        pattern = GetLanguageText(2072, CString(L"%s has accepted the trade agreement."));
    } else {
        return CString();
    }
    // The name goes in where "%s" stands; the pattern itself is never a format.
    CString text = pattern;
    text.Replace(L"%s", record->GetName().GetString());
    return text;
}

// Passes a response on in stages: the computer player first, even for a world not shown, then the
// trade windows, and last a chat line. Each stage has stricter conditions than the one before, so
// the order of the early returns matters.
void CWorldDesc::ApplyTradeAgreementResponse(const CString& id, int responder, int detail, int state) {
    if (!FindTradeAgreement(id)) return;
    IWorldServices& services = GetWorldServices();
    const CPlayer* own = m_pSettings ? m_pSettings->FindPlayer(GetOwnPlayer()) : nullptr;
    if (own && !own->IsHuman()) services.NotifyComputerPlayerTradeResponse(this, id, responder, detail, state);
    if (!services.IsShownWorld(this)) return;
    services.RefreshTradeWindows(id);
    if (!IsPlayerWorld()) return;
    const CString text = GetTradeResponseText(responder, detail, state);
    if (text.IsEmpty()) return;
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_iKind = 9;
    line->m_iSender = responder;
    line->m_strText = text;
    line->m_strReference = id;
    AddEventMessage(std::move(line));
}

// Appends to out without clearing it. The pick area is a square whose sides do not count: with
// radius 3 around x = 10, a click at 12.9 hits and one at 13 misses.
void CWorldDesc::GetTopLevelObjectsAt(float x, float y, std::vector<IWorldPoi*>& out) {
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() == enumPoiMountain || poi->IsRemoved() || !poi->IsShownOnMap() || poi->GetContainer())
            continue;
        float px = 0.0f;
        float py = 0.0f;
        poi->GetPosition(px, py);
        const float radius = poi->GetPickRadius();
        if (radius > std::fabs(x - px) && radius > std::fabs(y - py)) out.push_back(poi);
    }
}

void CWorldDesc::GetOrdersNear(float x, float y, std::vector<IWorldOrder*>& out) {
    std::vector<IWorldOrder*> orders;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (!poi->IsMobile() || poi->GetKind() == enumPoiMountain || poi->IsRemoved() || !poi->IsShownOnMap()) continue;
        orders.clear();
        poi->CollectOrders(orders);
        for (IWorldOrder* order : orders) {
            // A selected unit offers all its orders, while an unselected one offers only those
            // with a destination marker.
            if (!poi->IsSelected() && !order->HasDestinationMarker()) continue;
            float tx = 0.0f;
            float ty = 0.0f;
            order->GetTargetPoint(tx, ty);
            if (std::fabs(tx - x) < 7.0f && std::fabs(ty - y) < 7.0f) out.push_back(order);
        }
    }
}

void CWorldDesc::CollectIdleUnits(std::vector<IWorldPoi*>& out) {
    const int own = GetOwnPlayer();
    std::vector<IWorldPoi*> carried;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (!poi->IsMobile() || poi->GetViewStateOwner() != own || poi->IsViewStateRemoved()) continue;
        carried.clear();
        poi->CollectContainedUnits(carried);
        // A carrier counts as busy while any unit inside it has an upgrade order.
        if (std::any_of(carried.begin(), carried.end(), [](IWorldPoi* u) { return u->HasUpgradeOrder(); })) continue;
        const bool air = poi->IsAirUnit();
        // Aircraft inside another unit can still be listed as idle; other contained units cannot.
        if (!air && poi->GetContainingUnit()) continue;
        if (poi->GetContainingUnitGroup() || poi->IsBombardingIndefinitely() ||
            poi->IsBombardingUntilGarrisonDestroyed() || poi->IsCapturing())
            continue;
        // Finished orders make a unit idle only if it is not an aircraft. An aircraft must have no
        // current order at all.
        if (!poi->GetCurrentOrder() || (!air && poi->AreOrdersFinished())) out.push_back(poi);
    }
}

void CWorldDesc::PurgeOldEventBlocks(int player, int turns) {
    // On turn 50 with turns = 10 the limit passed to each object is 40.
    const int lastTurn = GetCurrentTurn() - turns;
    for (IWorldPoi* poi : GetAllObjects()) poi->PurgeOldEventBlocks(player, lastTurn);
}

void CWorldDesc::CollectShownArea(CBoolMap& area) {
    // Works on a copy, so what the units add does not widen the stored visible area.
    area.CopyFrom(m_VisibleArea);
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->IsMobile()) poi->AddShownArea(GetOwnPlayer(), area);
}

void CWorldDesc::DeleteFinishedMapObjects() {
    // Collecting first keeps UnregisterMapObject from changing the registered list while it is
    // being walked.
    std::vector<IMapObject*> finished;
    for (IMapObject* object : m_RegisteredMapObjects)
        if (object->IsFinished()) finished.push_back(object);
    for (IMapObject* object : finished) {
        // Has to precede the erase below, which destroys the animation and would leave a dangling
        // pointer in the registered list.
        UnregisterMapObject(object);
        auto* animation = dynamic_cast<IWorldAnimation*>(object);
        auto it = std::find_if(m_Animations.begin(), m_Animations.end(),
                               [animation](const auto& a) { return a.get() == animation; });
        // Finished objects that are not animations are only unregistered. The null test stops them
        // from matching an empty entry.
        if (animation && it != m_Animations.end()) m_Animations.erase(it);
    }
}

// Hands the animation back without destroying it: release gives up ownership before the erase, so
// the caller must see to its lifetime. The registration as a map object is not touched.
void CWorldDesc::RemoveAnimation(IWorldAnimation* animation) {
    for (auto it = m_Animations.begin(); it != m_Animations.end();) {
        if (it->get() == animation) {
            (void)it->release();
            it = m_Animations.erase(it);
        } else {
            ++it;
        }
    }
}

void CWorldDesc::RecolourMapLinePointsNear(float x, float y, float radius, float red, float green, float blue) {
    qel::ScopedLock lock(m_LinePointMutex);
    for (const auto& point : m_LinePoints) {
        if (GetDistance(x, y, point->m_iX, point->m_iY) >= radius) continue;
        // Clamping keeps the product within a byte, and the cast drops the fraction: 0.5 becomes
        // 127 and 1.5 becomes 255.
        point->m_byRed = static_cast<uint8_t>(std::clamp(red, 0.0f, 1.0f) * 255.0f);
        point->m_byGreen = static_cast<uint8_t>(std::clamp(green, 0.0f, 1.0f) * 255.0f);
        point->m_byBlue = static_cast<uint8_t>(std::clamp(blue, 0.0f, 1.0f) * 255.0f);
    }
}
