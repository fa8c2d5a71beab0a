// The tutorial: a guided first game. While tutorial mode is on, the game
// screen's tutorial panel shows the current page of "Data\Tutorial.txt" with
// "< Prev" and "Next >"; a page may name a trigger, a game event that moves
// the tutorial on by itself when the player performs it.
#pragma once

#include "toolkit/HtmlCtrl.h"

// The page window of the tutorial panel.
class CTutorialWindow : public CHtmlCtrl, public CHtmlCallbackObject {
public:
    void EditPageHtml(CString&) override {}
};

// The game screen's tutorial panel, installed while a game screen exists.
class ITutorialPanel {
public:
    virtual ~ITutorialPanel() = default;
    virtual CTutorialWindow* GetTutorialWindow() = 0;
    virtual CWnd* GetNextButton() = 0;
    virtual CWnd* GetPrevButton() = 0;
};
extern ITutorialPanel* g_pTutorialPanel;

// What the triggers ask of the game screen's current world.
class ITutorialGame {
public:
    virtual ~ITutorialGame() = default;
    // The unit template's internal name of the unit with that id; empty when
    // there is no such unit. With `ownOnly`, only units of the viewing player count.
    virtual CString GetUnitTemplateName(int objectId, bool ownOnly) = 0;
    // The unit has an Attack order whose target is a resource site.
    virtual bool HasAttackOrderOnResource(int unitId) = 0;
    // One of the unit's orders has a destination point.
    virtual bool HasOrderWithDestination(int unitId) = 0;
    // The viewing player's research queue holds the technology.
    virtual bool ResearchQueueHolds(const CString& name) = 0;
    // The city's build queue holds an item of that name.
    virtual bool BuildQueueHolds(int cityId, const CString& name) = 0;
};
extern ITutorialGame* g_pTutorialGame;

extern bool g_bTutorialActive;
extern int g_nTutorialPage;
extern int g_nTutorialMaxPage;
extern CString g_strTutorialTrigger;
extern CString g_strTutorialText;

// The panel's parts, or null when tutorial mode is off or there is no panel.
CTutorialWindow* Tutorial_GetWindow();
CWnd* Tutorial_GetNextButton();
CWnd* Tutorial_GetPrevButton();

void Tutorial_Start();
void Tutorial_WritePage();
void Tutorial_NextPage();
void Tutorial_PreviousPage();
// A page's tutorial markup as HTML.
CString Tutorial_ConvertMarkup(const CString& markup);

// Triggers: each moves to the next page when the current page waits for it
// and its condition holds.
void Tutorial_SelectAInfantry(int objectId, bool selected);
void Tutorial_GiveTransportCoastlineMovementOrder(int unitId);
void Tutorial_GiveFieldOrdersToAUnit();
void Tutorial_ResearchOrdersBiplane();
void Tutorial_GiveCityOrdersToBuildBarracks(int cityId);
void Tutorial_ViewTheResourceDetailsDialog();
void Tutorial_OpenUnitDetailsDialog();
void Tutorial_OpenForeignRelationsDialog();
void Tutorial_PlaceUnitInsideTransport(int objectId);
void Tutorial_PressSubmitOrdersButton();
