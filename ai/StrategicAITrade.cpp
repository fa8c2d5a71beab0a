// The strategic planner's trade: what it wants, what it thinks of an offer,
// and its answers.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <thread>

#include "ai/AICommonDataInterface.h"
#include "ai/AIDiplomacyOutbox.h"
#include "ai/AIPlannerGame.h"
#include "server/AITradeOffer.h"
#include "ai/StrategicAIPlanner.h"
#include "ai/TradeDesires.h"
#include "core/LanguageTable.h"
#include "ai/AICurve.h"

namespace {

// If the bounds ever cross, lo wins because the max is applied last.
float Clamp(float x, float lo, float hi) { return std::max(lo, std::min(x, hi)); }


// Holds the world lock for the scope.
class CWorldLock {
public:
    // The lock is taken here and released in the destructor, so every early return in the callers
    // gives it back. Copying is disabled because a second object would unlock the world twice.
    explicit CWorldLock(IAIPlannerGame& game) : m_Game(game) { m_Game.LockWorld(); }
    ~CWorldLock() { m_Game.UnlockWorld(); }
    CWorldLock(const CWorldLock&) = delete;
    CWorldLock& operator=(const CWorldLock&) = delete;

private:
    IAIPlannerGame& m_Game;
};

// The text with its number placeholder ("%1.0f" or "%1.1f") replaced; the
// text table's wording is never used as a format.
CString WithNumber(const CString& text, const char* placeholder, float value) {
    // The placeholder doubles as the snprintf format, so it must be a format that takes exactly
    // one double. Only the finished number goes into the text, and a text without the placeholder
    // comes back unchanged.
    char number[32];
    std::snprintf(number, sizeof number, placeholder, static_cast<double>(value));
    std::wstring w = text.GetString();
    std::wstring key(placeholder, placeholder + std::char_traits<char>::length(placeholder));
    size_t at = w.find(key);
    if (at != std::wstring::npos) w.replace(at, key.size(), std::wstring(number, number + std::strlen(number)));
    return CString(w.c_str());
}

}  // namespace

// Turns attitude s, stock c and status d into an amount and a value per unit. A positive amount is
// wanted, a negative one is for sale. The callers keep s between 0 and 1, which keeps the clamp
// bounds below in order.
CAITradeDesiresWork::Good CStrategicAIPlanner::GetGoodTradeDesire(float s, float c, float d) {
    CAITradeDesiresWork::Good g;
    float e = c + 5.0f * (d - 1.0f);  // the stock five turns on at this level
    if (e < 50.0f && d < 1.0f) {
        // With c = 20, d = 0.6 and s = 0.5, e is 18 and want is 32, rounded down to 30. The factor
        // is sqrt(30 / 70) + 0.2 + 0.5, about 1.35.
        int want = static_cast<int>(50.0f - e);
        if (s < 0.3f) want /= 2;
        // This comes on top of the halving above, so below 0.1 only an eighth is left: 32 becomes
        // 16, then 4, which rounds down to no demand.
        if (s < 0.1f) want /= 4;
        int l = want / 10 * 10;
        g.m_fFactor = Clamp(std::sqrt(static_cast<float>(l) / 70.0f) + 0.2f + s, 1.0f, 1.6f * s + 1.0f);
        // Clamp returns the bound itself, so the exact comparison works. A good worth no more than
        // the base value of 1 is not asked for.
        g.m_nAmount = g.m_fFactor == 1.0f ? 0 : l;
    } else if (c > 200.0f && d > 4.0f) {
        // Offers a third of the stock above 200, in whole tens: a stock of 500 gives 100 for sale.
        // With d = 5 and s = 0.5 the price is about 2.18 per unit.
        int h = static_cast<int>((c - 200.0f) / 3.0f) / 10 * 10;
        g.m_fFactor = Clamp(4.0f - std::sqrt(e / 300.0f) - s, 3.0f - 2.0f * s, 3.0f);
        // A price that reaches the ceiling of 3 means the good is not offered at all.
        g.m_nAmount = g.m_fFactor == 3.0f ? 0 : -h;
    } else {
        g.m_fFactor = 0.0f;
    }
    return g;
}

// Brings the attitude toward player o into a range set by the relation, lowers it further where it
// is weak, and derives all prices from the result. Both the evaluation of offers and the answer to
// a trade window start from here.
void CStrategicAIPlanner::CalculateTradeDesires(int o, CAITradeDesiresWork& out) const {
    out = CAITradeDesiresWork{};
    int p = m_iPlayer;
    float s = m_Game.GetAttitude(p, o);
    int r = m_Game.GetRelation(p, o);
    switch (r) {
        case kRelationWar: s = Clamp(s - 0.3f, 0.0f, 0.4f); break;
        case kRelationNeutral: s = Clamp(s, 0.1f, 0.6f); break;
        case kRelationAlliance: s = Clamp(s + 0.1f, 0.4f, 0.8f); break;
        case kRelationTeam: s = Clamp(s + 0.4f, 0.8f, 1.0f); break;
        default: break;
    }
    // The lowered value is tested against the next step, so the deductions add up. 0.32 passes
    // 0.35, 0.4 and 0.45 and ends at 0.23.
    for (float t : {0.05f, 0.1f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f})
        if (s < t) s -= 0.03f;
    if (m_Game.GetNumberOfPlayersInGame() <= 2 && r != kRelationTeam) s = Clamp(s - 0.1f, 0.0f, 0.6f);
    // The deductions can push s below zero, and the price formulas need it between 0 and 1.
    s = Clamp(s, 0.0f, 1.0f);

    // Done before the stock and status of the goods are read below.
    m_Game.RefreshNationalResources(p);
    const std::pair<const char*, CAITradeDesiresWork::Good*> goods[] = {
        {"Food", &out.m_Food}, {"Iron", &out.m_Iron}, {"Oil", &out.m_Oil}};
    for (const auto& [name, good] : goods) {
        CString n(name);
        *good = GetGoodTradeDesire(s, m_Game.GetGoodStock(p, n), m_Game.GetGoodStatus(p, n));
    }
    // Factors of zero make technologies count neither as gain nor as loss between team mates. The
    // goods keep the desires set above.
    if (r == kRelationTeam) {
        out.m_fTechnologyReceiveFactor = out.m_fTechnologyGiveFactor = 0.0f;
        return;
    }
    // A better attitude moves both factors in the other side's favour: what it gives is credited
    // at up to 0.8 and not 0.4, and what it takes is charged at 1.3 and not 3.
    out.m_fTechnologyReceiveFactor = AICurve({{0, 0.4f}, {1, 0.8f}}, s);
    out.m_fTechnologyGiveFactor = AICurve({{0, 3}, {0.5f, 1.6f}, {1, 1.3f}}, s);
}

// Adds up gain and loss from this player's point of view, whichever party it is. Each early return
// leaves the opinion at its default. A refusal only sets a flag, so the remaining terms are still
// examined before the result is dropped.
void CStrategicAIPlanner::EvaluateTradeAgreement(const CAITradeOffer& a, CAITradeEvaluation& out) const {
    out = CAITradeEvaluation{};
    int p = m_iPlayer;
    bool pIsA = a.m_nPartyA == p;
    if ((!pIsA && a.m_nPartyB != p) || !m_Game.HasPlayer(a.m_nPartyA) || !m_Game.HasPlayer(a.m_nPartyB)) return;
    int o = pIsA ? a.m_nPartyB : a.m_nPartyA;
    const CAITradeSide& mine = pIsA ? a.m_A : a.m_B;
    const CAITradeSide& theirs = pIsA ? a.m_B : a.m_A;

    CAITradeDesiresWork d;
    CalculateTradeDesires(o, d);
    bool refuse = false;
    float gain = 0.0f, loss = 0.0f;
    const std::tuple<const CAITradeDesiresWork::Good*, float, float> goods[] = {
        {&d.m_Food, mine.m_fFood, theirs.m_fFood},
        {&d.m_Iron, mine.m_fIron, theirs.m_fIron},
        {&d.m_Oil, mine.m_fOil, theirs.m_fOil}};
    for (const auto& [good, given, received] : goods) {
        float want = static_cast<float>(good->m_nAmount), f = good->m_fFactor;
        // A want of zero passes through both branches: being asked for the good ends the
        // evaluation, while receiving it counts one per unit.
        if (want >= 0.0f) {
            if (given > 0.0f) return;  // it wants this good itself
            // Units beyond the want earn nothing. With 30 wanted at 1.35, an offer of 50 is worth
            // 40.5.
            gain += f * std::min(received, want);
        }
        if (want <= 0.0f) {
            if (received > 0.0f) gain += received;
            if (given > 0.0f) {
                // Only the amount for sale is charged. Asking for 120 when 100 are for sale marks
                // the offer as oversold, and RespondToTradeOffer has its own answer for that.
                float k = std::min(given, -want);
                loss += f * k;
                if (k < given) out.m_bOverSell = refuse = true;
            }
        }
    }
    gain += theirs.m_fMoney;
    loss += mine.m_fMoney;
    // These refusals look only at what this player would give. The same things coming from the
    // other side do not block the deal, and units, cities or resources add a token 0.1 each.
    if (mine.m_bPerTurnGoods) refuse = true;
    if (mine.m_bUnits || mine.m_bCities || mine.m_bResources) refuse = true;
    for (bool given : {theirs.m_bUnits, theirs.m_bCities, theirs.m_bResources})
        if (given) gain += 0.1f;
    if (mine.m_bMapCopy || mine.m_bMapView) refuse = true;
    for (bool pGives : {true, false}) {
        const CAITradeSide& side = pGives ? mine : theirs;
        for (const CString& tech : side.m_Technologies) {
            float v = 0.0f;
            if (!pGives) {
                // A technology is worth the points still missing when received, but its full cost
                // when given away. It counts as zero if this player has the research bonus for it
                // or the other side already knows it.
                v = m_Game.HasResearchBonus(p, tech) ? 0.0f : m_Game.GetRemainingResearchPoints(p, tech);
            } else {
                v = m_Game.HasTechnology(o, tech) ? 0.0f : m_Game.GetTechnologyCost(tech);
            }
            if (pGives)
                loss += v * d.m_fTechnologyGiveFactor * 0.5f;
            else
                gain += v * d.m_fTechnologyReceiveFactor * 0.5f;
        }
    }
    if (a.m_bPeaceTreaty) {
        // Peace is accepted only if the plan already aims at it. The 0.01 keeps a bare treaty from
        // adding up to zero: with no loss its opinion becomes 1.
        if (m_Game.AllPlayersPermanentlyAtWar() || m_Game.CannotMakeOrAcceptPeace(p))
            refuse = true;
        else if (RelationsPlan.Get(p, o) == kPlanMakePeace)
            gain += 0.01f;
        else
            refuse = true;
    }
    if (a.m_bAlliance || a.m_bNonAggression) refuse = true;
    // The zero test also guards the division below.
    if (!mine.m_AttackTargets.empty() || refuse || gain + loss == 0.0f) return;

    // Maps the balance to -1 through 1: gain 30 against loss 10 gives 0.5, an even trade gives 0
    // and a pure gift gives 1.
    out.m_fOpinion = 2.0f * gain / (gain + loss) - 1.0f;
    out.m_fGain = gain;
    out.m_fLoss = loss;
    if (out.m_fOpinion >= 0.0f && gain > loss) {
        // The shared data may be mid-rebuild; wait for it, but not without end.
        for (int waited = 0; !m_Data.IsReady() && waited < m_iReadyWaitLimitMs; waited += 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The opinion stands even if the wait runs out. Only the relations bonus is left at its
        // default.
        if (!m_Data.IsReady()) return;
        // The floor of 30 keeps very weak nations from producing a huge bonus. A surplus of 100
        // between powers 50 and 150 gives 2000 / 100 = 20.
        float p1 = std::max(GetPower(p), 30.0f), p2 = std::max(GetPower(o), 30.0f);
        out.m_fRelationsBonus = (gain - loss) * 20.0f / ((p1 + p2) / 2.0f);
    }
}

// Gives a text and a score from -100 to 100 without accepting or recording anything. The world
// lock is held throughout, including the wait inside the evaluation.
void CStrategicAIPlanner::RespondToTradeOffer(const CAITradeOffer& a, CString& text, int& score) {
    CWorldLock lock(m_Game);
    CAITradeEvaluation e;
    EvaluateTradeAgreement(a, e);
    int o = a.m_nPartyA == m_iPlayer ? a.m_nPartyB : a.m_nPartyA;
    // In war without a peace treaty, only an opinion of 1 gets past this test, which takes an
    // offer that costs this player nothing.
    if (m_Game.HasServerWorld() && m_Game.GetRelation(m_iPlayer, o) == kRelationWar && !a.m_bPeaceTreaty &&
        e.m_fOpinion < 1.0f) {
        text = CString("I will not accept trade offers while at war, unless it contains a peace agreement.");
        score = -100;
        return;
    }
    // Tested before the opinion, because an oversold offer leaves the evaluation without a
    // computed one.
    if (e.m_bOverSell || !m_Game.CanBeFulfilled(a)) {
        text = CString("Sorry, that's more than I'm willing to sell.");
        score = -100;
        return;
    }
    score = static_cast<int>(e.m_fOpinion * 100.0f);
    if (e.m_fOpinion < -0.8f) {
        text = CString("No thanks.");
    } else if (e.m_fOpinion < -0.4f) {
        text = CString("You're going to have to give me more than that.");
    } else if (e.m_fOpinion < -0.1f) {
        text = CString("You're getting closer to an acceptable trade offer.");
    } else if (e.m_fOpinion < 0.0f) {
        text = CString("I think we're getting close to a mutually beneficial trade.");
    } else if (e.m_fRelationsBonus < 0.1f) {
        text = GetLanguageText(88, CString("This is an acceptable trade."));
    } else {
        CString head = e.m_fLoss == 0.0f
                           ? GetLanguageText(89, CString("This gift will help bring our nations and people together. "))
                           : GetLanguageText(90, CString("This trade will help bring our nations and people together. "));
        // From 10 upward the bonus is shown without decimals. Each placeholder must match the one
        // in its language text, or the number does not appear.
        CString tail = e.m_fRelationsBonus >= 10.0f
                           ? WithNumber(GetLanguageText(91, CString("(+%1.0f Foreign Relations)")), "%1.0f",
                                        e.m_fRelationsBonus)
                           : WithNumber(GetLanguageText(92, CString("(+%1.1f Foreign Relations)")), "%1.1f",
                                        e.m_fRelationsBonus);
        text = CString((std::wstring(head.GetString()) + tail.GetString()).c_str());
    }
}

void CStrategicAIPlanner::HandleIncomingMail(const CAIIncomingMail& mail) {
    if (mail.m_bHasAgreement) ProcessTradeOffer(mail.m_Agreement);
}

// Evaluates the offer anew and sends the binding answer, 1 for acceptance and 2 for refusal.
void CStrategicAIPlanner::ProcessTradeOffer(const CAITradeOffer& a) {
    CAITradeEvaluation e;
    EvaluateTradeAgreement(a, e);
    // Written as a negation so that an opinion that is not a number is refused too.
    if (!(e.m_fOpinion >= 0.0f)) {
        m_Outbox.SendTradeAgreementResponse(m_iMessageTargetId, 2, a.m_strName);
        return;
    }
    m_Outbox.SendTradeAgreementResponse(m_iMessageTargetId, 1, a.m_strName);
    if (e.m_fRelationsBonus > 0.1f)
        m_Game.RecordTradeInteraction(m_Game.GetCurrentTurn(), a.m_nPartyA, a.m_nPartyB, a.m_strName, 1, a.m_nPartyB,
                                      a.m_nPartyA, e.m_fRelationsBonus);
}

// Requests from unknown or computer players, or without a server world, get no reply.
void CStrategicAIPlanner::SendTradeDesires(int asking) {
    CWorldLock lock(m_Game);
    if (!m_Game.HasPlayer(asking) || !m_Game.IsHuman(asking) || !m_Game.HasServerWorld()) return;
    CTradeDesires desires;
    desires.m_nAIPlayer = m_iPlayer;
    desires.m_nAskingPlayer = asking;
    // In war only the flag is set, and the goods keep their defaults of amount 0 and factor 1.
    if (m_Game.GetRelation(asking, m_iPlayer) == kRelationWar) {
        desires.m_bAtWar = true;
    } else {
        CAITradeDesiresWork d;
        CalculateTradeDesires(asking, d);
        desires.m_Oil = {d.m_Oil.m_nAmount, d.m_Oil.m_fFactor};
        desires.m_Iron = {d.m_Iron.m_nAmount, d.m_Iron.m_fFactor};
        desires.m_Food = {d.m_Food.m_nAmount, d.m_Food.m_fFactor};
    }
    m_Outbox.SendTradeDesires(m_iMessageTargetId, m_Game.GetMessageTargetId(asking), desires);
}
