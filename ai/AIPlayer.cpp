/*
 * Drives one computer player through its turns as a state machine: waiting for the server's
 * update, due to plan, ready to submit. Process advances it. Planning runs under the world lock in
 * three stages, BeginPlanning, PlanSideBySide and FinishPlanning, in that order and linked by
 * m_bPlanDue; SubmitStep then ends the turn or sends the player back to planning. Mail and trade
 * messages are queued under one mutex and handled at the start of planning and again before
 * submitting. The rest is the personality and level values that tune the player, and the record
 * that saves them.
 */
#include "ai/AIPlayer.h"

#include <algorithm>

#include "ai/AIBrain.h"
#include "ai/AIGame.h"
#include "ai/AIObjectWorld.h"
#include "ai/AIPlayerManager.h"
#include "ai/AIRegions.h"
#include "ai/MultiRegion.h"
#include "ai/RegionPathwaySearch.h"
#include "ai/StrategicAIPlanner.h"
#include "core/ByteStream.h"
#include "core/FileHelpers.h"
#include "platform/Random.h"

// The seed must be drawn before the planner is made, because the planner takes it as an argument.
// SetSeed can replace it later and passes the new one on, so player and planner keep the same
// seed.
CAIPlayer::CAIPlayer(IAIGame& game, CAIPlayerManager& manager, int player, int level)
    : m_Game(game), m_Manager(manager), m_iPlayer(player), m_nLevel(level) {
    m_pBrain = std::make_unique<CAIBrain>(game.CreateBrainMembers(player));
    m_pBrain->SetOwner(this);
    DrawPersonality();
    m_nSeed = qel::Rand();
    m_pPlanner = std::make_unique<CStrategicAIPlanner>(game.GetPlannerGame(player), game.GetCommonData(),
                                                       game.GetOutbox(), player, m_nSeed,
                                                       game.GetMessageTargetId(player));
    m_pPlanner->Init(game.GetNumberOfPlayers());
}

CAIPlayer::~CAIPlayer() = default;

// Fills the array from index 0, while GetPersonalityValue and the saved comments count from 1:
// v[0] is value 1.
void CAIPlayer::DrawPersonality() {
    float* v = m_Personality;
    v[0] = RandomFloat(0.4f, 0.6f);
    v[1] = RandomFloat(0.2f, 0.3f);
    // The sum of two draws lies between 0.4 and 0.7 and favours the middle more than a single draw
    // over that range would. v[3] is made the same way and lies between 0.2 and 0.8.
    v[1] += RandomFloat(0.2f, 0.4f);
    v[2] = RandomFloat(0.3f, 0.5f);
    v[3] = RandomFloat(0.1f, 0.4f);
    v[3] += RandomFloat(0.1f, 0.4f);
    v[4] = RandomFloat(0.0f, 0.5f);
    // Draws below zero are cut to 0, so a good part of the players get exactly 0 here and the
    // others at most 0.2.
    v[5] = std::max(RandomFloat(-0.1f, 0.2f), 0.0f);
    v[6] = -0.3f;
    v[7] = 0.2f;
    v[8] = RandomFloat(0.3f, 0.5f);
    v[9] = v[10] = v[11] = 0.0f;
    v[12] = RandomFloat(-0.2f, 0.1f);
    v[13] = RandomFloat(0.1f, 0.3f);
}

void CAIPlayer::SetSeed(int seed) {
    m_nSeed = seed;
    m_pPlanner->SetSeed(seed);
}

// The index runs from 1 to kPersonalityValues; outside that the answer is 0, and
// SetPersonalityValue ignores the call.
float CAIPlayer::GetPersonalityValue(int index) const {
    return index >= 1 && index <= kPersonalityValues ? m_Personality[index - 1] : 0.0f;
}

void CAIPlayer::SetPersonalityValue(int index, float value) {
    if (index >= 1 && index <= kPersonalityValues) m_Personality[index - 1] = value;
}

// Reads the weights the market put into m_ResourceFactors during BeginPlanning, so between passes
// it gives those of the last pass. Goods other than these four give 0.
float CAIPlayer::GetResourceFactor(const CString& good) const {
    if (good == L"Iron") return m_ResourceFactors[1];
    if (good == L"Oil") return m_ResourceFactors[2];
    if (good == L"Food") return m_ResourceFactors[3];
    if (good == L"Gold") return m_ResourceFactors[4];
    return 0.0f;
}

// Level factors

namespace {

// Levels are 1 novice, 2 veteran and 3 elite. The last argument answers for other numbers, and it
// isn't the same for each factor: production falls back to a neutral 1.0, attack to 0.
float ByLevel(int level, float novice, float veteran, float elite, float other) {
    switch (level) {
        case 1: return novice;
        case 2: return veteran;
        case 3: return elite;
        default: return other;
    }
}

}  // namespace

float CAIPlayer::GetLevelTurnAdjustment(int level) { return ByLevel(level, -2.0f, 0.0f, 2.5f, 0.0f); }
float CAIPlayer::GetLevelProductionFactor(int level) { return ByLevel(level, 0.7f, 1.0f, 1.3f, 1.0f); }
float CAIPlayer::GetLevelAttackFactor(int level) { return ByLevel(level, 1.0f, 1.4f, 2.0f, 0.0f); }
float CAIPlayer::GetLevelAdjustment1(int level) { return ByLevel(level, -0.03f, 0.0f, 0.0f, 0.0f); }
float CAIPlayer::GetLevelAdjustment2(int level) { return ByLevel(level, 0.0f, -0.03f, -0.06f, 0.0f); }

// Queues

namespace {

// The item is copied in while the mutex is held. The four queues share one mutex, which lets
// ProcessUnprocessedEvents take them all in a single step.
template <typename T>
void PushLocked(std::mutex& mutex, std::deque<T>& queue, const T& item) {
    std::lock_guard<std::mutex> lock(mutex);
    queue.push_back(item);
}

}  // namespace

void CAIPlayer::QueueIncomingMail(const CAIIncomingMail& mail) { PushLocked(m_QueueMutex, m_IncomingMail, mail); }
void CAIPlayer::QueueMailResponse(const CIMailResponse& response) {
    PushLocked(m_QueueMutex, m_MailResponses, response);
}
void CAIPlayer::QueueTradeOffer(const CAITradeOffer& offer) { PushLocked(m_QueueMutex, m_TradeOffers, offer); }
void CAIPlayer::QueueTradeResponse(const CTradeAgreementResponse& response) {
    PushLocked(m_QueueMutex, m_TradeResponses, response);
}

size_t CAIPlayer::GetQueuedEventCount() {
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_IncomingMail.size() + m_MailResponses.size() + m_TradeOffers.size() + m_TradeResponses.size();
}

// Returns true when a trade offer or trade response was significant enough to call for a new plan;
// mail and mail responses are handled but never count. Kinds are handled in a fixed order, so
// arrival order holds only within one kind.
bool CAIPlayer::ProcessUnprocessedEvents() {
    // Taken out under the lock, handled outside it: a handler may answer
    // through the message manager, which may queue again.
    std::deque<CAIIncomingMail> mail;
    std::deque<CAITradeOffer> offers;
    std::deque<CTradeAgreementResponse> responses;
    std::deque<CIMailResponse> replies;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        mail.swap(m_IncomingMail);
        offers.swap(m_TradeOffers);
        responses.swap(m_TradeResponses);
        replies.swap(m_MailResponses);
    }
    bool significant = false;
    for (const CAIIncomingMail& m : mail) m_pPlanner->HandleIncomingMail(m);
    // The handler stands left of the || so that it runs for every offer. The other way round, the
    // first significant offer would stop the later ones from being handled.
    for (const CAITradeOffer& o : offers) significant = m_pPlanner->HandleTradeOffer(o) || significant;
    for (const CTradeAgreementResponse& r : responses)
        significant = m_pPlanner->HandleTradeAgreementResponse(r.m_strAgreementName, r.m_iPlayer) || significant;
    for (const CIMailResponse& r : replies) m_pPlanner->HandleMailResponse(r.m_iValue, r.m_iMailId, r.m_iPlayer);
    return significant;
}

// Turn cycle

void CAIPlayer::Incoming_ServerToPlayerUpdateWasProcessed() {
    m_Game.Log(FormatString(L"CAIPlayer::Incoming_ServerToPlayerUpdateWasProcessed() - Player %d", m_iPlayer));
    int expected = enumWaitingForServerToPlayerUpdate;
    // Moves on only from the waiting state. An update that comes while the player is planning or
    // ready to submit leaves its state alone.
    if (m_nState.compare_exchange_strong(expected, enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd))
        m_Game.Log(FormatString(L"CAIPlayer::Incoming_ServerToPlayerUpdateWasProcessed() - Player %d - "
                                L"enumWaitingForServerToPlayerUpdate -> "
                                L"enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd",
                                m_iPlayer));
}

void CAIPlayer::ClearTurnData() {
    m_Game.Pause(1);
    m_pBrain->ClearTurnData();
    m_Game.Pause(1);
}

void CAIPlayer::SubmitTurn() {
    if (m_Manager.IsPaused()) return;
    const int turn = m_Game.GetCurrentTurn();
    m_iSubmittedTurn = turn;
    // The state changes before the game hears of the submission, so an update that follows at once
    // already finds the player waiting and can move it on.
    m_nState = enumWaitingForServerToPlayerUpdate;
    m_Game.SetSubmittedTurn(m_iPlayer, turn);
}

// False while the player waits for the server, so after SubmitTurn nothing more happens here until
// the update arrives. A replay blocks the pass at this point only in games without humans;
// PlanTurn waits out replays in the others.
bool CAIPlayer::PassMayRun() const {
    if (m_Game.GetNumberOfHumanPlayers() == 0 && m_Game.IsReplaying()) return false;
    if (m_Manager.IsPaused() || m_Game.GetNumberOfPlayersInGame() < 2) return false;
    if (m_Game.IsEliminatedOrResigned(m_iPlayer) || m_Game.IsGameOver() || m_Manager.IsSuspended()) return false;
    return m_nState != enumWaitingForServerToPlayerUpdate;
}

bool CAIPlayer::IsPlanningDue() const {
    return PassMayRun() && (m_bReplan || m_nState == enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd);
}

void CAIPlayer::Process() {
    if (!PassMayRun()) return;
    // The flag is taken only after PassMayRun agreed, so a request made while the player is paused
    // or waiting for the server is kept for later.
    if (m_bReplan.exchange(false)) m_nState = enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd;
    // The world's objects are asked about only under the world lock, which
    // the planning pass and the submit step take.
    m_Game.Pause(10);
    if (m_nState == enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd) {
        PlanTurn();
        // PlanTurn may give up early, for instance when it can't get the lock. The state then
        // still asks for planning and a later call tries again.
        if (m_nState != enumReadyToSubmit) return;
    }
    if (m_nState == enumReadyToSubmit) SubmitStep();
}

void CAIPlayer::PlanTurn() {
    // Both replays are waited out before the world lock is taken: the thread
    // that advances the shown world's replay may itself wait for that lock.
    while (m_Game.IsReplaying() || m_Game.IsShownWorldReplaying()) {
        if (m_Manager.IsOnHold() || Deleting()) return;
        m_Game.Wait(100);
    }
    // Held until the function returns, so the world stays locked across all three stages.
    qel::ScopedLock lock(m_Game.GetWorldMutex(), 0);
    if (!lock.IsLocked()) return;
    if (m_Game.IsShownWorldReplaying()) return;  // began again meanwhile: next sweep
    if (!BeginPlanning()) return;
    PlanSideBySide();
    FinishPlanning();
}

// Does the part of the pass that comes before the brain's own planning. Returns true, with
// m_bPlanDue set, only when it ran to its end; after false the other two stages must not follow.
bool CAIPlayer::BeginPlanning() {
    // Takes in a request raised since Process looked, for example during the replay wait, so that
    // this pass serves it and no second one follows.
    if (m_bReplan.exchange(false)) m_nState = enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd;
    if (!m_Game.HasObjects()) return false;
    if (!m_Game.OwnsCity(m_iPlayer)) {
        m_nState = enumReadyToSubmit;  // a player without cities never plans
        return false;
    }
    ClearTurnData();
    CStopwatch rebuild;
    rebuild.Start();
    m_Game.RebuildCommonDataIfNeeded();
    rebuild.Stop();
    m_dRebuildSeconds = rebuild.GetSeconds();
    m_Manager.SetPlanningPlayer(m_iPlayer);
    // Clears the planning player on each way out from here, including the early returns when the
    // player is being deleted.
    struct PlanningPlayerReset {
        CAIPlayerManager& manager;
        ~PlanningPlayerReset() { manager.SetPlanningPlayer(0); }
    } planningReset{m_Manager};
    m_Stopwatch_Total.Start();
    m_pBrain->SetFirstPass();
    m_Game.Pause(10);
    m_Game.ResetOrders(m_iPlayer);
    m_Game.Pause(10);
    if (Deleting()) return false;

    m_Stopwatch_PreSection.Start();
    // The result isn't needed: the plan is about to be made anyway and takes the outcome into
    // account.
    ProcessUnprocessedEvents();
    m_Game.Pause(10);
    m_pBrain->PreProcess();
    m_Game.Pause(10);
    CAIBrainMembers& members = m_pBrain->Members();
    if (members.m_pBorderWatch) {
        members.m_pBorderWatch->ClassifyForeignUnits();
        members.m_pBorderWatch->SendBorderNotes();
    }
    if (members.m_pMarket) {
        // Comes before the strategic planner runs, so that GetResourceFactor already answers with
        // this turn's weights.
        members.m_pMarket->CalculateResourceWeights(m_ResourceFactors);
        m_fEconomicPressure = members.m_pMarket->CalculateEconomicPressure();
    }
    m_pPlanner->RunStrategicAI();
    m_pPlanner->IssueDiplomaticOrders();
    if (Deleting()) return false;
    m_pPlanner->PlanResearch();
    m_Game.Pause(10);
    m_Game.Pause(10);
    m_Stopwatch_PreSection.Stop();
    m_Game.Pause(10);
    m_bPlanDue = true;
    return true;
}

void CAIPlayer::PlanSideBySide() {
    if (!m_bPlanDue || Deleting()) return;
    // Searches of this plan's own: other players' plans may search the same regions at once.
    const CAIObjectWorld& view = m_pBrain->Members().m_World;
    CThreadOwnSearches searches({view.m_pRegions, view.m_pMultiRegions});
    // The plan draws from a sequence of its own: it may run on any worker
    // thread, and a seed must give the same game however many there are.
    const qel::CScopedRandSequence draws(static_cast<unsigned>(m_nSeed) * 7919u +
                                         static_cast<unsigned>(m_Game.GetCurrentTurn()));
    m_Stopwatch_AIGeos.Start();
    m_pBrain->CreateAIGeos();
    m_pBrain->ClassifyGeoTable();
    m_Stopwatch_AIGeos.Stop();
    m_pBrain->CreateMultiRegionPlans();
    if (Deleting()) return;
    m_Stopwatch_BrainProcess.Start();
    m_pBrain->MakePlan();
    m_Stopwatch_BrainProcess.Stop();
}

// Carries the plan out and reports the player ready. The flag is cleared before the first early
// return, so a plan is carried out at most once.
void CAIPlayer::FinishPlanning() {
    if (!m_bPlanDue) return;
    m_bPlanDue = false;
    if (Deleting()) return;
    m_Manager.SetPlanningPlayer(m_iPlayer);
    // Continues the watch that timed MakePlan, so the logged brain time covers both making the
    // plan and carrying it out.
    m_Stopwatch_BrainProcess.Resume();
    m_pBrain->CarryOutPlan();
    m_Stopwatch_BrainProcess.Stop();
    m_Manager.SetPlanningPlayer(0);
    if (Deleting()) return;

    m_Game.Pause(1);
    m_nState = enumReadyToSubmit;
    m_Game.SendSubmitReadiness(m_iPlayer, m_Game.GetCurrentTurn(), m_Game.GetMessageTargetId(m_iPlayer), true);
    if (Deleting()) return;
    ClearTurnData();
    m_Stopwatch_Total.Stop();
    LogTimings(m_dRebuildSeconds);
}

// Shares are fractions of the total, not percentages: 0.5 seconds of 2.0 print as 0.25. The
// rebuild ran before the total watch started, so its time is logged apart and is in no share.
void CAIPlayer::LogTimings(double rebuildSeconds) {
    const double total = m_Stopwatch_Total.GetSeconds();
    auto share = [total](double s) { return total > 0 ? s / total : 0.0; };
    m_Game.Log(FormatString(L"CAIPlayer::Process() - AICommonData:RebuildData %0.1f Seconds", rebuildSeconds));
    m_Game.Log(FormatString(L"CAIPlayer::Process() - AITimer, player: %d, turn %d", m_iPlayer,
                            m_Game.GetCurrentTurn()));
    m_Game.Log(FormatString(L"  Total Time: %f", total));
    const double pre = m_Stopwatch_PreSection.GetSeconds(), geos = m_Stopwatch_AIGeos.GetSeconds(),
                 brain = m_Stopwatch_BrainProcess.GetSeconds();
    m_Game.Log(FormatString(L"    m_Stopwatch_PreSection Time: %f (%0.2f)", pre, share(pre)));
    m_Game.Log(FormatString(L"    m_Stopwatch_AIGeos Time: %f (%0.2f)", geos, share(geos)));
    m_Game.Log(FormatString(L"    Brain::Process() Time: %f (%0.2f)", brain, share(brain)));
    for (int i = 0; i < CAIBrain::kStopwatches; ++i) {
        const double s = m_pBrain->GetStopwatch(i).GetSeconds();
        m_Game.Log(FormatString(L"    %hs Time: %f (%0.2f)", CAIBrain::kStopwatchNames[i], s, share(s)));
    }
}

// Called again and again while the player is ready; each return without a state change means
// trying again on a later call.
void CAIPlayer::SubmitStep() {
    if (Deleting() || m_Manager.IsIdle() || m_Manager.IsOnHold()) return;
    m_Game.Pause(1);
    qel::ScopedLock lock(m_Game.GetWorldMutex(), 0);
    if (!lock.IsLocked() || !m_Game.HasObjects()) return;
    const int turn = m_Game.GetCurrentTurn();
    // Messages that came after planning may have made the plan out of date. The readiness sent by
    // FinishPlanning is then taken back and the next Process call plans the turn anew.
    if (ProcessUnprocessedEvents()) {
        m_Game.Log(FormatString(L"CAIPlayer::Process() - Significant UnprocessedEvents, Player: %d", m_iPlayer));
        m_nState = enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd;
        m_Game.SendSubmitReadiness(m_iPlayer, turn, m_Game.GetMessageTargetId(m_iPlayer), false);
        return;
    }
    if (m_Game.GetNumberOfHumanPlayers() > 0) {
        // With humans in the game the computer players submit last: all humans must be done and
        // all AI players waiting, since an open player could still send an offer that changes this
        // plan.
        if (!m_Game.HaveAllHumanPlayersSubmitted(turn) || !m_Manager.AreAllAIPlayersWaiting()) return;
        m_Game.Log(FormatString(L"AIPlayer %d submitting turn %d", m_iPlayer, turn));
        ClearTurnData();
        if (m_Game.GetNumberOfPlayersInGame() >= 2) {
            SubmitTurn();
            m_Game.Log(FormatString(L"AIPlayer %d submitted turn %d", m_iPlayer, turn));
        }
    } else {
        if (m_Manager.IsPaused() || !m_Game.IsTurnProcessingAllowed()) return;
        ClearTurnData();
        if (m_Game.GetNumberOfPlayersInGame() >= 2) SubmitTurn();
    }
}

// Save record

void CAIPlayerRecord::Serialize(CByteStream& s) const {
    s.WriteByte(static_cast<uint8_t>(kVersion));
    s.WriteInt32(m_nProposalCounter);
    s.WriteInt32(m_nLevel);
    for (float v : m_Personality) s.WriteFloat(v);
}

// Reads into locals and copies them over only when nothing overran, so a failed read leaves the
// record as it was.
bool CAIPlayerRecord::Deserialize(CByteStream& s) {
    uint8_t version = 0;
    s.ReadByte(version);
    int32_t counter = 0, level = 0;
    s.ReadInt32(counter);
    s.ReadInt32(level);
    if (s.HasOverrun()) return false;
    float values[kValues];
    // Starts from the values already in the record, because versions below 3 hold no personality
    // and keep these.
    std::copy(std::begin(m_Personality), std::end(m_Personality), values);
    if (version == 3) {
        // One value stood for values 7 to 9: 8 and 9 are its complement.
        for (int i = 0; i < 6; ++i) s.ReadFloat(values[i]);
        float c = 0.0f;
        s.ReadFloat(c);
        values[6] = c;
        // This version has two floats fewer than the present one. A stored 0.3 gives values[6] =
        // 0.3 and values[7] = values[8] = 0.7, and reading goes on at index 9.
        values[7] = values[8] = 1.0f - c;
        for (int i = 9; i < kValues; ++i) s.ReadFloat(values[i]);
    } else if (version >= 4) {
        for (float& v : values) s.ReadFloat(v);
    }
    if (s.HasOverrun()) return false;
    m_nProposalCounter = counter;
    m_nLevel = level;
    std::copy(std::begin(values), std::end(values), m_Personality);
    return true;
}

// The seed, the turn state and the queued messages are not part of the record. The copies run over
// whole arrays, so the player's and the record's must have the same length.
void CAIPlayer::Write(CByteStream& s) const {
    CAIPlayerRecord record;
    record.m_nProposalCounter = m_nProposalCounter;
    record.m_nLevel = m_nLevel;
    std::copy(std::begin(m_Personality), std::end(m_Personality), record.m_Personality);
    record.Serialize(s);
}

bool CAIPlayer::Read(CByteStream& s) {
    // Set even when the read then fails, so the player plans its turn afresh after loading.
    m_nState = enumWaitingForAutosaveAndLocalPlayerTurnReplayEnd;
    CAIPlayerRecord record;
    // Hands the present personality to the record, which keeps it when the save is too old to hold
    // one.
    std::copy(std::begin(m_Personality), std::end(m_Personality), record.m_Personality);
    if (!record.Deserialize(s)) return false;
    m_nProposalCounter = record.m_nProposalCounter;
    m_nLevel = record.m_nLevel;
    std::copy(std::begin(record.m_Personality), std::end(record.m_Personality), m_Personality);
    return true;
}
