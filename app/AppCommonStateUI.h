// The program's boxes for the common state. Boxes go through the window
// layer on the user-interface thread; one asked from another thread (a
// failed autosave on the turn server's thread) is kept and the main window
// is asked to show it on its own thread.
#pragma once

#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "app/CommonState.h"

class CAppCommonStateUI : public ICommonStateUI {
public:
    // The main window's command that shows the kept boxes.
    static constexpr int kShowBoxesCommand = 8186;

    // Made on the user-interface thread.
    CAppCommonStateUI() : m_UiThread(std::this_thread::get_id()) {}

    // The game screen's part comes from the screens' library (null: no
    // game screen, as headless).
    void SetScreens(ICommonStateUI* screens) { m_pScreens = screens; }

    void ShowMessage(const CString& text) override { Show(CString(), text, false); }
    void RepaintNow() override {
        if (m_pScreens) m_pScreens->RepaintNow();
    }
    bool HasGameScreen() const override { return m_pScreens && m_pScreens->HasGameScreen(); }
    void CreateGameScreen() override {
        if (m_pScreens) m_pScreens->CreateGameScreen();
    }
    void SetViewedWorld(int player) override {
        if (m_pScreens) m_pScreens->SetViewedWorld(player);
    }
    int GetViewedPlayer() const override { return m_pScreens ? m_pScreens->GetViewedPlayer() : -1; }
    void SwitchToGameScreen() override {
        if (m_pScreens) m_pScreens->SwitchToGameScreen();
    }
    void BeginNewTurn() override {
        if (m_pScreens) m_pScreens->BeginNewTurn();
    }
    void SetGameRunning(bool running) override {
        if (m_pScreens) m_pScreens->SetGameRunning(running);
    }
    void DetachWorlds() override {
        if (m_pScreens) m_pScreens->DetachWorlds();
    }
    bool IsAutosaveTwice() const override { return m_pScreens && m_pScreens->IsAutosaveTwice(); }
    void ShowAutosaveLabel(bool show) override {
        if (m_pScreens) m_pScreens->ShowAutosaveLabel(show);
    }
    void SetAutosaveProgress(int percent) override {
        if (m_pScreens) m_pScreens->SetAutosaveProgress(percent);
    }
    void BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) override {
        if (m_pScreens) m_pScreens->BeginTurnUpdate(world, update);
        else ICommonStateUI::BeginTurnUpdate(world, update);
    }
    void OnPlayerSubmitted(int player, int turn) override {
        if (m_pScreens) m_pScreens->OnPlayerSubmitted(player, turn);
    }
    bool IsAutosaveOn() const override { return m_pScreens && m_pScreens->IsAutosaveOn(); }
    void RefreshGameScreen() override {
        if (m_pScreens) m_pScreens->RefreshGameScreen();
    }
    // Any thread: mail and offers arrive from the network and the turn server.
    void RefreshMailAndTradeEntries() override {
        if (m_pScreens) m_pScreens->RefreshMailAndTradeEntries();
    }
    // The server's thread.
    void TurnProcessingBegun() override {
        if (m_pScreens) m_pScreens->TurnProcessingBegun();
    }
    void ServerTurnBegun() override {
        if (m_pScreens) m_pScreens->ServerTurnBegun();
    }
    bool GetReplayTime(float& time) const override { return m_pScreens && m_pScreens->GetReplayTime(time); }
    void OnSelectionChanged(int id, bool selected) override {
        if (m_pScreens) m_pScreens->OnSelectionChanged(id, selected);
    }
    void ShowMessageLine(const CInstantMessageLine& line) override {
        if (m_pScreens) m_pScreens->ShowMessageLine(line);
    }
    void UpdateSubmittedTurnsDisplay() override {
        if (m_pScreens) m_pScreens->UpdateSubmittedTurnsDisplay();
    }
    void ShowWarning(const CString& title, const CString& text) override { Show(title, text, true); }
    // Only the interface thread can ask; elsewhere the rules set stays missing.
    CString ChooseMissingUnitset(const CString& title, const CString& question) override {
        if (!m_pScreens || std::this_thread::get_id() != m_UiThread) return CString();
        return m_pScreens->ChooseMissingUnitset(title, question);
    }
    // On the user-interface thread: shows every kept box, oldest first.
    void ShowKeptBoxes();
    int GetKeptBoxCount();

private:
    void Show(const CString& title, const CString& text, bool warning);

    ICommonStateUI* m_pScreens = nullptr;
    std::thread::id m_UiThread;
    std::mutex m_Mutex;
    struct Box {
        CString m_strTitle, m_strText;
        bool m_bWarning = false;
    };
    std::deque<Box> m_Kept;
};

// The program's instance while it runs (null otherwise).
extern CAppCommonStateUI* g_pAppCommonStateUI;
