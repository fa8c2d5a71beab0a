// The chat panel and the lobby's event dispatcher. A full log of mixed line
// kinds taking its 101st line (goal, painting excluded: under 5 ms, creating
// at most one control), the dispatcher over 1,000 lobby events (goal: under
// 20 ms), and the Internet lobby panel rebuilding a users list of 500 users
// on the lobby's news (goal: under 20 ms). Needs a display (Xvfb or
// SDL_VIDEODRIVER=offscreen).
#include <benchmark/benchmark.h>

#include <memory>

#include "net/QelInternetServer.h"
#include "bench/BenchScene.h"
#include "platform/gui/Controls.h"
#include "platform/gui/WindowSystem.h"
#include "ui/lobby/ChatWindow2.h"
#include "ui/lobby/InternetChatSubWindow.h"

namespace {

using namespace qel::gui;

// The main window and host dialog that the benchmarks here share. ok stays false when either
// cannot be made, and each benchmark tests it before it builds a panel.
struct LobbyScene {
    CDialog host;
    bool ok = false;

    LobbyScene() {
        qel::bench::UseProgramFolder("qel_bench_lobby", true);
        WindowOptions o;
        o.width = 800;
        o.height = 700;
        o.hidden = false;
        if (!OpenMainWindow(o)) return;
        host.m_templateSize = CSize(780, 680);
        ok = host.Create(0, nullptr) != FALSE;
    }
    // The mode and the voice flag are set before Create, so the panel is built with them in place.
    // Messages left over from building are pumped here, which keeps them out of the timed loops.
    // The caller owns the panel, and host must outlive it.
    std::unique_ptr<CChatWindow2> Chat(int mode) {
        auto chat = std::make_unique<CChatWindow2>();
        chat->m_nMode = mode;
        chat->m_bVoiceShown = mode != CChatWindow2::kModeInternet;
        chat->Create(CRect(0, 0, 600, 500), &host);
        PumpUntilIdle();
        return chat;
    }
};

// Built on the first call and kept until the process ends. The benchmark library may call one
// function several times to choose its iteration count, and all those calls reuse the one window.
LobbyScene& TheLobbyScene() {
    static LobbyScene scene;
    return scene;
}

// Read with i % 10, so the first 100 lines are ten rounds of this pattern. Kind 20, which the
// timed lines also use, makes up 30 of them.
const int kMixedKinds[] = {20, 15, 17, 20, 1, 2, 21, 20, 18, 25};

void BM_HundredAndFirstLine(benchmark::State& state) {
    LobbyScene& scene = TheLobbyScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    auto chat = scene.Chat(CChatWindow2::kModeLAN);
    for (int i = 0; i < 100; ++i)
        chat->AddLine(kMixedKinds[i % 10], FormatString(L"User%d", i), CString(),
                      L"a message of a few words that wraps on a narrow panel now and then");
    int n = 0;
    int created = 0;
    for (auto _ : state) {
        const int before = chat->m_nControlsCreated;
        chat->AddLine(20, L"Ann", CString(), FormatString(L"line %d", ++n));
        // Keeps the worst single line, not an average, so one line that creates two controls is
        // not hidden by many that create none.
        created = std::max(created, chat->m_nControlsCreated - before);
    }
    state.counters["controls_created_per_line"] = created;
}
BENCHMARK(BM_HundredAndFirstLine)->Unit(benchmark::kMillisecond);

void BM_ThousandLobbyEvents(benchmark::State& state) {
    LobbyScene& scene = TheLobbyScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    auto chat = scene.Chat(CChatWindow2::kModeInternet);
    CQelInternetServer lobby;
    lobby.m_strUserName = L"Me";
    chat->m_pLobby = &lobby;
    chat->m_fnBeep = [](bool) {};
    const wchar_t* kinds[] = {L"Message", L"EnterRoom", L"LeaveRoom", L"Note", L"AddUser", L"Login", L"Logout"};
    for (auto _ : state) {
        // Refilling the queue is not timed. It is cleared first, so each round starts with exactly
        // 1,000 events.
        state.PauseTiming();
        lobby.m_events.clear();
        for (int i = 0; i < 1000; ++i) {
            auto e = std::make_unique<CQelInternetMessage>();
            e->m_strKind = kinds[i % 7];
            e->m_strSender = FormatString(L"User%d", i % 40);
            // Remainder 3 is the "Note" kind, the one given a time stamp in its text: event 45 is
            // a Note from User5.
            e->m_strText = i % 7 == 3 ? CString(L"Meet at <s>1262304000</s>") : CString(L"Lobby");
            lobby.m_events.push_back(std::move(e));
        }
        state.ResumeTiming();
        chat->ProcessQelInternetMessages();
    }
}
BENCHMARK(BM_ThousandLobbyEvents)->Unit(benchmark::kMillisecond);

// Every round another user hosts, so the list is built again whole.
void BM_FiveHundredUsersList(benchmark::State& state) {
    LobbyScene& scene = TheLobbyScene();
    if (!scene.ok) {
        state.SkipWithError("no display");
        return;
    }
    CQelInternetServer lobby;
    lobby.m_strUserName = L"Me";
    for (int i = 0; i < 500; ++i) {
        auto u = std::make_unique<CMessageTarget_InternetChatUser>();
        u->m_iUserId = i + 1;
        u->m_strName = FormatString(L"User%d", i);
        u->m_iLevel = 1 + i % 5;
        // Every third user, from User0 to User498, gets the lower number: 167 of the 500.
        u->m_strThirdText = i % 3 ? CString(L"1.0.0") : CString(L"0.9.0");
        u->m_strAddress = L"10.0.0.1";
        u->m_strGUID = L"1";
        lobby.m_users.push_back(std::move(u));
    }
    auto panel = std::make_unique<CInternetChatSubWindow>(&lobby);
    panel->Create(CRect(0, 0, 760, 660), &scene.host);
    PumpUntilIdle();
    int n = 0;
    for (auto _ : state) {
        // Round 0 flips User0 and round 499 flips User499; round 500 comes back to User0 and flips
        // it again.
        lobby.m_users[static_cast<size_t>(n++ % 500)]->m_bHosting ^= true;
        panel->RefreshLobby();
    }
    state.counters["buttons"] = static_cast<double>(panel->m_UserButtons.size());
}
BENCHMARK(BM_FiveHundredUsersList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
