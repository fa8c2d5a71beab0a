/*
 * Judges how units of neutral nations moved inside a computer player's territory and protests to
 * human owners. ClassifyForeignUnits compares a unit's present place with its replayed place one
 * turn earlier and stores a movement value on the AI unit. CheckBorderViolations counts those
 * values per nation, so it needs the classification to have run first. A violation is recorded in
 * the world at most once a turn per nation, and the mix of movements picks the note, if one is
 * sent.
 */
#include "ai/AIBorderWatch.h"

#include <algorithm>
#include <cmath>

#include "ai/AIBrain.h"
#include "ai/AIComputerMail.h"
#include "ai/AIDiplomacyOutbox.h"
#include "ai/AIObjects.h"
#include "core/LanguageTable.h"
#include "objects/PoiObjectState.h"
#include "objects/PoiObserver.h"
#include "objects/Unit.h"
#include "platform/Random.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr float kTerritoryCell = 8.0f;  // world units per territory cell
constexpr float kNone = 1000000.0f;

// The owner of the territory cell under the point; 0 off the map.
int OwnerAt(const CTerritoryMap& map, float x, float y) {
    const CByteMap& owners = map.m_Owner;
    if (owners.GetWidth() <= 0 || owners.GetHeight() <= 0) return 0;
    // Using floor and not a plain cast keeps points below the origin out of cell 0: x = -3 gives
    // cell -1, x = 20 gives cell 2.
    int cx = static_cast<int>(std::floor(x / kTerritoryCell)), cy = static_cast<int>(std::floor(y / kTerritoryCell));
    if (!owners.WrapCoords(cx, cy) || cx < 0 || cy < 0 || cx >= owners.GetWidth() || cy >= owners.GetHeight())
        return 0;
    return owners.GetCell(cx, cy);
}

// How deep the point lies in the player's territory: the distance to the
// centre of the nearest cell of the map the player does not own.
float DepthIn(const CWorldDescServer& world, const CTerritoryMap& map, int player, float x, float y) {
    const CByteMap& owners = map.m_Owner;
    const int w = owners.GetWidth(), h = owners.GetHeight();
    if (w <= 0 || h <= 0) return 0.0f;
    const int cx = static_cast<int>(std::floor(x / kTerritoryCell)), cy = static_cast<int>(std::floor(y / kTerritoryCell));
    float best = kNone;
    const int rings = std::max(w, h);
    // Searches square rings outwards, ring 0 being the point's own cell. With 10 as the best so
    // far, ring 2 is still tried because 8 is less than 10, but ring 3 ends the search at 16. If
    // the player owns the whole map, kNone comes back.
    for (int r = 0; r <= rings; ++r) {
        // Cells of a further ring lie at least (r - 1) cells away.
        if (best < static_cast<float>(r - 1) * kTerritoryCell) break;
        for (int i = cx - r; i <= cx + r; ++i)
            for (int j = cy - r; j <= cy + r; ++j) {
                if (std::max(std::abs(i - cx), std::abs(j - cy)) != r) continue;
                // Wrapping may change the coordinates, so it works on copies and the loop counters
                // stay intact.
                int a = i, b = j;
                if (!owners.WrapCoords(a, b) || a < 0 || b < 0 || a >= w || b >= h) continue;
                if (owners.GetCell(a, b) == player) continue;
                const float d = world.GetDistance(x, y, (static_cast<float>(a) + 0.5f) * kTerritoryCell,
                                                  (static_cast<float>(b) + 0.5f) * kTerritoryCell);
                best = std::min(best, d);
            }
    }
    return best;
}

// The player saw the unit during the turn before, or sees it now.
bool SeenLately(const CUnit& unit, int player, int turn) {
    const CPoiObserver* observer = unit.GetObserver(player);
    return observer && (observer->IsVisible() || observer->m_bVisibleAtTurnStart || observer->WasVisibleInTurn(turn - 1));
}

// Unit sets carry no named ratings here, so every unit has the default
// rating 0 and counts only when the player has seen it.
constexpr float kRulesRating = 0.0f;

bool IsHumanPlayer(const CWorldDescServer& world, int player) {
    const CWorldBuildDesc* settings = world.GetSettings();
    const CPlayer* p = settings ? settings->FindPlayer(player) : nullptr;
    return p && p->IsHuman();
}

}  // namespace

// Compares the depth before and after the move. For the new place the smaller of last turn's and
// the present depth counts, so a border pushed outwards this turn does not pass for an advance.
// From depth 20, new depths of 30 and 28 give 28 and kAdvancing; 16 and 12 give 12 and
// kWithdrawing. Less than 3 units of travel counts as holding.
int CAIBorderWatch::ClassifyMovement(const CWorldDescServer& world, int player, float x0, float y0, float x, float y) {
    const CTerritoryMap& previous = world.GetPreviousTerritory();
    if (OwnerAt(previous, x0, y0) != player) return kCrossed;
    const float u = std::min(DepthIn(world, previous, player, x, y), DepthIn(world, world.GetTerritory(), player, x, y));
    const float v = DepthIn(world, previous, player, x0, y0);
    if (world.GetDistance(x0, y0, x, y) < 3.0f || v == u) return kHolding;
    return v > u ? kWithdrawing : kAdvancing;
}

void CAIBorderWatch::ClassifyForeignUnits() {
    if (!m_pBrain) return;
    CWorldDescServer* world = GetAIObjectWorld(m_pBrain).m_pWorld;
    if (!world) return;
    const int self = GetAIObjectWorld(m_pBrain).m_iPlayer;
    const int turn = world->GetCurrentTurn();
    for (const auto& object : m_pBrain->GetAIObjects()) {
        auto* unit = dynamic_cast<CAIUnit*>(object.get());
        if (!unit || unit->m_bHypothetical || !unit->m_pUnit || unit->GetOwner() <= 0) continue;
        if (unit->GetRelationToOwner() != 2 || unit->IsAir()) continue;
        // Cargo of another unit is skipped; a unit inside a container that is not a unit still
        // counts.
        if (const CAIObject* carrier = unit->GetContainerAI(); carrier && carrier->IsUnit()) continue;
        const float x = unit->m_State.m_fX, y = unit->m_State.m_fY;
        if (OwnerAt(world->GetPreviousTerritory(), x, y) != self) continue;
        // The rating is fixed at 0, so the first test always holds and SeenLately alone decides.
        if (kRulesRating < 10.0f && !SeenLately(*unit->m_pUnit, self, turn)) continue;
        const CPoiObserver* observer = unit->m_pUnit->GetObserver(self);
        if (!observer) continue;
        CPoiObjectState state;  // fresh: the replay starts from the turn's recorded snapshot
        observer->ReplayStateToTime(static_cast<float>(turn - 1), state);
        // Starting from the present place means that a position left untouched by the call reads
        // as no movement, hence kHolding.
        float x0 = x, y0 = y;
        state.GetPositionAtTime(static_cast<float>(turn - 1), world->GetSettings(), x0, y0);
        unit->m_nBorderMovement = ClassifyMovement(*world, self, x0, y0, x, y);
    }
}

void CAIBorderWatch::CheckBorderViolations() {
    if (!m_pBrain) return;
    CWorldDescServer* world = GetAIObjectWorld(m_pBrain).m_pWorld;
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!settings) return;
    const int self = GetAIObjectWorld(m_pBrain).m_iPlayer;
    const int turn = world->GetCurrentTurn();
    for (int i = 1; i <= settings->m_iPlayerCount; ++i) {
        if (i == self || !IsHumanPlayer(*world, i) || world->GetRelation(i, self) != 2) continue;
        int crossed = 0, holding = 0, advancing = 0;
        std::vector<int> ids;
        for (const auto& object : m_pBrain->GetAIObjects()) {
            auto* unit = dynamic_cast<const CAIPoiObject*>(object.get());
            if (!unit || !unit->IsUnit() || unit->GetOwner() != i) continue;
            const int movement = unit->m_nBorderMovement;
            if (movement == kCrossed) ++crossed;
            else if (movement == kHolding) ++holding;
            else if (movement == kAdvancing) ++advancing;
            else continue;
            ids.push_back(unit->GetObjectId());
        }
        // An advancing unit weighs as much as four others: one crossed, two holding and one
        // advancing give 1 + 2 + 4 = 7. Withdrawing units are neither counted nor listed in the
        // note.
        const float score = static_cast<float>(crossed + holding + 4 * advancing);
        if (score <= 0.0f) continue;
        int latest = -1;
        for (const auto& interaction : world->GetInteractions())
            if (const auto* v = dynamic_cast<const CPlayerInteraction_BorderViolation*>(interaction.get());
                v && v->m_nA == i && v->m_nB == self)
                latest = std::max(latest, v->m_nTurn);
        // A violation already recorded this turn ends the matter for this nation. As the record is
        // added before the note is chosen, a second call in the same turn sends nothing.
        if (latest >= turn) continue;
        world->AddInteraction(std::make_unique<CPlayerInteraction_BorderViolation>(turn, i, self, score));
        CAIMail note;
        note.m_iFrom = self;
        note.m_iTo = i;
        note.m_UnitIds = ids;
        // One advancing unit is enough for the strongest wording. With none advancing and none
        // holding, the positive score means that units have only crossed.
        if (advancing >= 1) {
            note.m_strSubject = GetLanguageText(21, L"Your Border Violation");
            note.m_strBody = GetLanguageText(20, L"You are putting a strain on diplomatic relations between our "
                                                 L"countries.  We don't want to ask you again to withdraw your forces.");
        } else if (holding == 0) {
            note.m_strSubject = GetLanguageText(17, L"Your Border Crossing");
            note.m_strBody = GetLanguageText(16, L"You have crossed our national borders.  We assume this was an "
                                                 L"accident.  Please withdraw your forces.");
        } else if (qel::Rand() % 2 == 0) {
            // Units hold but none advance: about half the time a note goes out, otherwise the
            // violation is only recorded.
            note.m_strSubject = GetLanguageText(19, L"Your Units");
            note.m_strBody = GetLanguageText(18, L"Please remove your units from my territory.");
        } else {
            continue;  // recorded, no note
        }
        if (m_MailSender)
            m_MailSender(note);
        else
            SendComputerMail(*world, note);
    }
}
