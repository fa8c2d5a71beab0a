// CSubmitTurnWarningDialog: shown by End Turn when research has no orders or
// oil, iron or food would run out next turn. It explains each problem, lets
// the player silence the warnings, and answers IDOK (submit) or IDCANCEL.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "ui/ingame/StateSeams.h"
#include "toolkit/MaskedBitmap.h"

class CWorldDesc;
class CWorldDescPlayer;

class CSubmitTurnWarningDialog : public CCustomDialog {
public:
    static constexpr int kHideResearch = 8990;
    static constexpr int kHideResourcesInGame = 8893;
    static constexpr int kHideResourcesFiveTurns = 8894;

    explicit CSubmitTurnWarningDialog(CWnd* parent = nullptr);
    ~CSubmitTurnWarningDialog() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnHideResearchWarnings();
    void OnHideResourceWarningsInGame();
    void OnHideResourceWarningsFiveTurns();
    // The bottom of the scrolled content (read by tests).
    int GetContentEnd() const { return m_nContentEnd; }

    bool m_bResearchWarning = false;
    bool m_bOilWarning = false;
    bool m_bIronWarning = false;
    bool m_bFoodWarning = false;
    bool m_bHideFiveTurns = false;

    CGeneralWindow m_wndMessages;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;
    CBCButton m_btnHideResearch;
    CBCButton m_btnHideResources;
    CBCButton m_btnHideFiveTurns;
    CBCButton m_btnSubmit;
    CBCButton m_btnReturn;
    CMaskedBitmap m_bmpButton;

private:
    void MakeCheckBox(CBCButton& box, const CString& text, int x, int y, int id, bool checked);
    void SetCheckImage(CBCButton& box, bool checked);
    CMaskedBitmap* Icon(const wchar_t* file);

    CMaskedBitmap m_bmpChecked, m_bmpUnchecked;
    std::vector<std::unique_ptr<CMaskedBitmap>> m_Icons;
    int m_nContentEnd = 0;
};

// The game screen's in-game dialogs as this library builds them.
class CInGameDialogs : public IInGameDialogs {
public:
    bool ConfirmSubmitTurn(bool research, bool oil, bool iron, bool food) override;
    // A city that needs orders opens in walk mode, so the next one follows.
    void OpenCityDialog(IWorldPoi& city, bool needsOrders) override;
    int ChooseOrderEntry(CPoiObject* unit, const std::vector<SOrderMenuEntry>& entries, int number, int screenX,
                         int screenY) override;
    CString ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) override;
    int AskWarOrSneakAttack(const CString& playerName) override;
    void ShowEndOfGame(int localPlayer, const CEndGameState& state) override;
    void ShowPlayerHasLost(int player, bool resigned, bool defeated) override;
    void ShowScenarioText(const CString& title, const CString& text) override;
    void OpenGameSettings() override;
    void ShowNationalSummary() override;
    void OpenNationalSummary() override;
    void OpenResources(int resourceTextId) override;
    void OpenResearch() override;
    void OpenFieldOrderEditor() override;
    std::unique_ptr<IGameUnitBar> MakeUnitBar(IUnitBarHost& host, const CRect& rect, CWnd* parent) override;
};
