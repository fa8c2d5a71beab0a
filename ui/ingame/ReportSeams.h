// What the game screen's reports panel opens from the rules tools: the unit
// combat simulator (command 8786) and Unit Analysis (command 8529). The
// program installs the tools; until then the commands do nothing.
#pragma once

#include <memory>

class IGameScreen;
struct CRect;
class CUnitTemplate;
class CWnd;
class CWorldDescPlayer;

// Unit Analysis opened on one selected unit.
struct SUnitAnalysisPreset {
    const CUnitTemplate* m_pUnitX = nullptr;
    bool m_bOwnUnit = false;  // the viewing player's: X fights the others
    bool m_bEntrenched = false;
    bool m_bLandedOrDocked = false;
    int m_nTerrain = 5;
};

class IReportTools {
public:
    virtual ~IReportTools() = default;
    virtual void RunUnitCombatSimulator() = 0;
    // Null: no preset (not exactly one unit selected).
    virtual void RunUnitAnalysis(const SUnitAnalysisPreset* preset) = 0;
};

void SetReportTools(IReportTools* tools);
// Null while none is installed.
IReportTools* GetReportTools();

// The reports panel beside the map, as the game screen drives it.
class IReportsPanel {
public:
    virtual ~IReportsPanel() = default;
    virtual CWnd* GetPanelWindow() = 0;
    // The timer's and the dialogs' refresh (skipped while the world is busy).
    virtual void Refresh() = 0;
    // A turn update was applied: the reports are collected anew.
    virtual void OnNewTurn() = 0;
    // The selection changed.
    virtual void ShowSelection() = 0;
    virtual void RefreshRowHighlights() = 0;
    virtual void UpdateMessagesButton(CWorldDescPlayer* world) = 0;
    virtual void UpdateTradeButton(CWorldDescPlayer* world) = 0;
    virtual void UpdatePlayersConnected() = 0;
    virtual void UpdateDateLabel() = 0;
    // The tooltips that name hot keys, after the keys changed.
    virtual void UpdateHotKeyTooltips() {}
};

// Makes the panel as a child of parent on rect (left, top, right, bottom).
using ReportsPanelMaker = std::unique_ptr<IReportsPanel> (*)(IGameScreen& screen, CWnd* parent, const CRect& rect);
void SetReportsPanelMaker(ReportsPanelMaker maker);
// Any thread: the mail or trade lists changed; the panel's next refresh
// rewrites its two buttons. Take clears the request.
void RequestMailAndTradeRefresh();
bool TakeMailAndTradeRefresh();
// Null while none is installed (the screen keeps an empty place).
ReportsPanelMaker GetReportsPanelMaker();
