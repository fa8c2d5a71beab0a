// Scrollable description pages of one rules record in plain lines:
// CBuildingDescriptionWindow for a city building, CTechnologyDescriptionWindow
// for a technology. Each line is a label created at a computed y; a setter
// deletes every line and builds the page anew, and the content is 100 wide
// so the page never scrolls sideways.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/GeneralSubWindow.h"

class CBCButton;
class CBCStatic2;
class CBuildingDescription;
class CMaskedBitmap;
class CTechnologyDesc;
class CUnitset;

// What both pages share: the owned lines and the line builders.
class CDescriptionPage : public CGeneralSubWindow2 {
public:
    ~CDescriptionPage() override;
    // Every line's text in order (caption, else its text items joined), for readers and tests.
    std::vector<CString> GetLineTexts() const;
    const std::vector<std::unique_ptr<CWnd>>& GetLines() const { return m_children; }

protected:
    void DeleteLines();
    CBCButton* AddHeader(const CString& caption, CMaskedBitmap* picture, int y);
    CBCStatic2* AddLabel(const CString& text, int textX, int left, int y, int height);
    // A heading and its one-pixel rule under it; y moves past both.
    void AddHeading(const CString& text, int& y);
    void AddItem(const CString& text, int& y) { AddLabel(text, 12, 15, y, 16); y += 16; }
    // An item with a status square before it.
    void AddDetail(const CString& text, CMaskedBitmap* square, int& y);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    std::vector<std::unique_ptr<CWnd>> m_children;     // every label and header
    std::vector<std::unique_ptr<CWnd>> m_extraStatics;  // kept empty by the builders
};

class CBuildingDescriptionWindow : public CDescriptionPage {
public:
    // Lines cleared, the next description at y 10.
    void Clear();
    // The building's description from y; returns the y below it (also the content height).
    int AddBuildingDescription(const CBuildingDescription* building, int y);
    // Stacks the building below what the page shows.
    void AppendBuilding(const CBuildingDescription* building);
    void SetBuilding(const CBuildingDescription* building);

    bool m_bShowTechnologyRequirements = true;
    CUnitset* m_pUnitset = nullptr;  // not owned
    int m_nNextY = 10;
};

class CTechnologyDescriptionWindow : public CDescriptionPage {
public:
    void SetTechnology(const CTechnologyDesc* technology);
    void RebuildContent();

    CUnitset* m_pUnitset = nullptr;                 // not owned
    const CTechnologyDesc* m_pTechnology = nullptr;  // not owned
};

// Whether resources are in the game (also when no game is set up).
bool AreResourcesOn();
// A rules record's picture by its image path, loaded once; null without one.
CMaskedBitmap* RulesRecordPicture(const CString& imagePath);
