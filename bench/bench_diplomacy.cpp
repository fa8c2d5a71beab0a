// The trade offer dialog over a nation of 200 cities and 2,000 units (known
// to the local player): opening the dialog on an offer that lists them all,
// filling the units picker, and pricing an open-market offer. Goals, painting
// excluded: opening and filling each under 50 ms, Equalize under 1 ms. Also
// the instant-message log on 450 lines (under 30 ms). Needs
// a display (Xvfb or SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "app/AppState.h"
#include "bench/BenchScene.h"
#include "common/CommonStateTestKit.h"
#include "net/MessageManager.h"
#include "platform/gui/WindowSystem.h"
#include "server/TradeAgreement.h"
#include "objects/GameEvent.h"
#include "server/GameEventsMail.h"
#include "ui/diplomacy/CommunicationDialog.h"
#include "ui/diplomacy/ForeignRelationsDialog3.h"
#include "ui/diplomacy/TradeDialog.h"
#include "toolkit/BCCanvas.h"
#include "ui/diplomacy/TradePickers.h"
#include "ui/lobby/InstantMessengerWindow.h"
#include "world/ChatRecords.h"
#include "world/WorldDescPlayer.h"

namespace {

using namespace qel::gui;

// Gives out whichever world the scene puts in m_pWorld, and null until then. The pointer is
// borrowed: the world belongs to the scene's kit, which is declared earlier and so is destroyed
// later.
class CBenchShownWorld : public CAppState {
public:
    CWorldDesc* GetWorldDesc() override { return m_pWorld; }
    CWorldDesc* m_pWorld = nullptr;
};

// The two-player game behind the trade, mail and message log benchmarks. Player 1 is the local
// person and player 2 the large nation. ok becomes true only if the whole set-up worked and the
// units can be listed.
struct Scene {
    CMessageManager manager;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    CBenchShownWorld shown;
    CTradeAgreement offer, market;
    bool ok = false;

    Scene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        kit = std::make_unique<qel::test::CommonStateKit>();
        qel::SetProgramFolder(CString(QEL_SOURCE_DIR));
        if (!kit->NewGame(kit->Settings({enumLocalPlayer, enumNoviceAI}), 7)) return;
        // Stopped before the world is changed by hand, so that the computer player neither works
        // on the game meanwhile nor adds to the process's CPU time.
        kit->state.StopAIThread();
        CWorldDescPlayer* world = kit->state.GetPlayerWorld(1);
        if (!world) return;
        shown.m_pWorld = world;
        world->m_fMoney = world->m_fIron = world->m_fOil = world->m_fFood = 1000.0f;
        // Player 2's nation as player 1 has come to know it.
        for (int i = 0; i < 2200; ++i) {
            auto known = std::make_unique<CPoiObjectIdAndName>();
            known->m_iOwner = 2;
            known->m_iKind = i < 200 ? enumPoiCity : enumPoiUnit;
            // Cities and units share one run of ids, 90000000 to 90002199, so no city has the id
            // of a unit. The names follow the same counter: the first unit is "Unit 200".
            known->m_iId = 90000000 + i;
            known->m_strName.Format(i < 200 ? L"City %d" : L"Unit %d", i);
            // The copy is made before known is moved into the world. The offer and the world each
            // own their own object, and index 1 is the side of party B, player 2.
            auto listed = std::make_unique<CPoiObjectIdAndName>(*known);
            (i < 200 ? offer.m_Cities[1] : offer.m_Units[1]).push_back(std::move(listed));
            world->RememberIdentity(std::move(known));
        }
        offer.m_nPartyA = 1;
        offer.m_nPartyB = 2;
        offer.OneTime(CTradeAgreement::enumMoney, 0) = 100;
        // Only party A is set here; party B keeps its default, unlike in the offer above. Index 0
        // holds what player 1 puts in and index 1 what stands against it.
        market.m_nPartyA = 1;
        market.OneTime(CTradeAgreement::enumIron, 0) = 10;
        market.OneTime(CTradeAgreement::enumFood, 0) = 5;
        market.OneTime(CTradeAgreement::enumOil, 1) = 4;
        market.PerTurn(CTradeAgreement::enumIron, 0) = 3;
        // Of the 2200 identities, 200 are cities, so exactly 2000 units must come back. Any other
        // count means the benchmarks would measure a different nation, and the scene is refused.
        ok = ListTradeObjects(*world, 2, enumPoiUnit).size() == 2000;
    }
};

void BM_OpenTradeOfferOnLargeNation(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        // A new dialog each time, with its destruction inside the timing. No UpdateNow follows, as
        // painting is not part of the goal.
        CTradeDialog dialog;
        dialog.SetTradeAgreement(&s->offer);
        dialog.CreateModeless(nullptr);
        benchmark::DoNotOptimize(dialog.GetSummary().size());
    }
    cpu.Report(state);
}
BENCHMARK(BM_OpenTradeOfferOnLargeNation)->Unit(benchmark::kMillisecond);

void BM_FillUnitsPicker(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    const qel::bench::CProcessCpu cpu;
    size_t rows = 0;
    for (auto _ : state) {
        CTradePoiObjectDialog picker(2);
        // Set before the window is created, because the rows are read right after creation with no
        // further call to fill them.
        picker.m_bUnits = true;
        picker.CreateModeless(nullptr);
        rows = picker.GetRows().size();
    }
    cpu.Report(state);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FillUnitsPicker)->Unit(benchmark::kMillisecond);

void BM_EqualizeOpenMarket(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    CTradeDialog dialog;
    dialog.SetTradeAgreement(&s->market);
    dialog.CreateModeless(nullptr);
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        // Puts the money back to the same figure before each call, so that no pass starts from the
        // result of the one before. The dialog is created outside the loop and doesn't count.
        s->market.OneTime(CTradeAgreement::enumMoney, 1) = 99;
        dialog.OnEqualize();
    }
    cpu.Report(state);
}
BENCHMARK(BM_EqualizeOpenMarket)->Unit(benchmark::kMicrosecond);

// The communication dialog on an inbox of 1,000 mails (filled once), and a
// switch between views, whose rows are rebuilt whole. Goal: each under 50 ms.
void FillInboxOnce(Scene& s) {
    // The benchmark library may call a benchmark function several times, and two benchmarks fill
    // the inbox. Without the flag each call would add another 1,000 mails. The flag belongs to the
    // process, not to a scene, so a second Scene would stay empty.
    static bool filled = false;
    if (filled) return;
    filled = true;
    CWorldDescPlayer* world = s.kit->state.GetPlayerWorld(1);
    for (int i = 0; i < 1000; ++i) {
        CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
        auto& mail = static_cast<CGameEvent_IMail&>(*ref);
        mail.m_nSender = 2;
        // Player 1, the owner of the world the mail is applied to, is the addressee and player 2
        // the sender, which makes it incoming mail.
        mail.m_Addressees.AddSortedFromBack(1);
        mail.SetSubject(FormatString(L"Mail %d", i));
        mail.SetText(L"A few words.");
        mail.Apply(*world);
    }
}

void BM_OpenCommunicationOnLargeInbox(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    FillInboxOnce(*s);
    const qel::bench::CProcessCpu cpu;
    size_t rows = 0;
    for (auto _ : state) {
        CCommunicationDialog dialog(CCommunicationDialog::enumInbox);
        dialog.CreateModeless(nullptr);
        rows = dialog.GetRows().size();
    }
    cpu.Report(state);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_OpenCommunicationOnLargeInbox)->Unit(benchmark::kMillisecond);

void BM_SwitchCommunicationViews(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    FillInboxOnce(*s);
    CCommunicationDialog dialog(CCommunicationDialog::enumInbox);
    dialog.CreateModeless(nullptr);
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        // One iteration makes two switches, so the reported time covers both and must be halved to
        // compare it with the goal. Ending on the inbox gives each pass the same starting view,
        // and the row count below is the inbox's.
        dialog.SetView(CCommunicationDialog::enumSentMail);
        dialog.SetView(CCommunicationDialog::enumInbox);
    }
    cpu.Report(state);
    state.counters["rows"] = static_cast<double>(dialog.GetRows().size());
}
BENCHMARK(BM_SwitchCommunicationViews)->Unit(benchmark::kMillisecond);
// The relations circle of ten nations with every pair joined (teams, alliances,
// wars, and a non-aggression pact each), built and drawn into a memory DC.
// Goal: under 10 ms.
struct CircleScene {
    CMessageManager manager;
    std::unique_ptr<qel::test::CommonStateKit> kit;
    // Declared after the kit so that it is destroyed first: it holds a plain pointer to one of the
    // kit's worlds.
    std::unique_ptr<CForeignRelationsDialog3> dialog;
    bool ok = false;

    CircleScene() {
        WindowOptions o;
        o.width = 1280;
        o.height = 800;
        o.hidden = false;
        // The trade scene may have opened the window already.
        if (!IsMainWindowOpen() && !OpenMainWindow(o)) return;
        kit = std::make_unique<qel::test::CommonStateKit>();
        qel::SetProgramFolder(CString(QEL_SOURCE_DIR));
        std::vector<int> kinds(10, enumNoviceAI);
        kinds[0] = enumLocalPlayer;
        // Ten nations need the world builder's default size: on a small map
        // some find no room for a city and the new game is refused.
        if (!kit->NewGame(kit->Settings(kinds, 1000), 7)) return;
        kit->state.StopAIThread();
        CWorldDescPlayer* world = kit->state.GetPlayerWorld(1);
        if (!world) return;
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b) {
                if (a == b) continue;
                // The sum is the same both ways round, so a and b hold equal relations to each
                // other. Remainder 0 gives 1, remainder 1 gives 4 and remainder 2 gives 3: nations
                // 1 and 2 get 1, 1 and 3 get 4, 1 and 4 get 3. The value 2 never comes up.
                world->SetRelation(a, b, 1 + (a + b) % 3 + ((a + b) % 3 == 1 ? 2 : 0));  // war, alliance, teammate
                // Relations are set in both directions, but a pact covers the pair, so it is made
                // once: 45 pacts for ten nations.
                if (a < b) {
                    auto pact = std::make_unique<CTradeAgreement>();
                    pact->m_strName.Format(L"pact-%d-%d", a, b);  // the world keeps one agreement a name
                    pact->m_nPartyA = a;
                    pact->m_nPartyB = b;
                    pact->m_nState = CTradeAgreement::enumActive;
                    pact->m_bNonAggression = true;
                    // Ends ten turns ahead, so the pact is still running when the circle is built.
                    pact->m_nPactEndTurn = world->GetCurrentTurn() + 10;
                    world->AddTradeAgreement(std::move(pact));
                }
            }
        dialog = std::make_unique<CForeignRelationsDialog3>();
        dialog->m_pWorld = world;
        dialog->CreateModeless(nullptr);
        // Ten nations make 10 * 9 / 2 = 45 pairs, and the 135 lines expected come to three a pair.
        // A relation or pact that isn't drawn fails the scene.
        ok = dialog->GetCanvas() && dialog->GetCanvas()->Lines().size() == 45 + 90;
    }
};

void BM_RelationsCircleOfTen(benchmark::State& state) {
    CircleScene* s = qel::bench::SceneOrSkip<CircleScene>(state);
    if (!s) return;
    // Declared before the DC, so the DC is destroyed first and the bitmap is no longer selected
    // when it is deleted. Its size must match the one passed to Draw.
    CBitmap memory;
    memory.CreateBitmap(640, 315);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&memory);
    const qel::bench::CProcessCpu cpu;
    for (auto _ : state) {
        s->dialog->BuildCircle();
        s->dialog->GetCanvas()->Draw(dc, 640, 315);
    }
    cpu.Report(state);
    state.counters["lines"] = static_cast<double>(s->dialog->GetCanvas()->Lines().size());
}
BENCHMARK(BM_RelationsCircleOfTen)->Unit(benchmark::kMillisecond);
// The instant-message log opened on 450 lines (the newest 401 shown). Goal,
// painting excluded: under 30 ms.
void BM_OpenInstantMessageLog(benchmark::State& state) {
    Scene* s = qel::bench::SceneOrSkip<Scene>(state);
    if (!s) return;
    CWorldDescPlayer* world = s->kit->state.GetPlayerWorld(1);
    // Tops the log up to 450 instead of adding 450, so a repeated call on the same world adds
    // nothing. The loop relies on each added line raising the count.
    while (world->GetMessageLines().size() < 450) {
        auto line = std::make_unique<CInstantMessageLine>();
        line->m_strTimeOfDay = L"09:15am";
        // Taken from the count before the line is added: senders alternate between 1 and 2 and
        // kinds run from 1 to 9, so the tenth line has sender 2 and kind 1 again.
        line->m_iSender = 1 + static_cast<int>(world->GetMessageLines().size() % 2);
        line->m_iKind = 1 + static_cast<int>(world->GetMessageLines().size() % 9);
        line->m_strText = L"Name 2 says: \"Shall we meet at the river crossing before the next turn?\"";
        world->AddEventMessage(std::move(line));
    }
    const qel::bench::CProcessCpu cpu;
    size_t lines = 0;
    for (auto _ : state) {
        CInstantMessengerLogDialog log;
        log.m_pWorld = world;
        log.CreateModeless(nullptr);
        lines = log.m_Lines.size();
    }
    cpu.Report(state);
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_OpenInstantMessageLog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
