// The research dialogs. CTechnologyDialog: the technology tree with the line
// naming the research, the funding box and its points; a click makes one
// technology the research. CTechnologyDialog2: the research screen: options
// grouped under their missing basic prerequisites, the known technologies,
// the queue, the funding and a preview of whatever the pointer rests on.
// CTechnologyDescriptionDialog: one technology's description. All write the
// local player's world directly; without one the tree is only a picture.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "platform/gui/Edit.h"
#include "platform/gui/SpinButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/TabOutline.h"
#include "ui/ingame/TechnologyTreeWindow.h"

class CBuildingDescriptionWindow;
class CTechnologyDesc;
class CTechnologyDescriptionWindow;
class CUnitset;
class CWorldDescPlayer;
class IUnitTemplatePage;

// The funding level a box holds, kept to what the research curve covers.
int ReadFundingLevel(const CString& boxText);

// A technology's missing basic-research prerequisites, in prerequisite
// order, then the technology itself.
struct CUnResearchedTechnologyLineage {
    static constexpr int kMaxEntries = 10;
    bool m_bPlaced = false;
    std::vector<const CTechnologyDesc*> m_Entries;
};
// The research options: every technology the player may research now or
// after at most two missing basic-research prerequisites.
std::vector<CUnResearchedTechnologyLineage> CollectResearchLineages(const CUnitset& unitset,
                                                                    const CWorldDescPlayer& world);

class CTechnologyDescriptionDialog : public CCustomDialog {
public:
    explicit CTechnologyDescriptionDialog(CWnd* parent = nullptr);
    ~CTechnologyDescriptionDialog() override;
    BOOL OnInitDialog() override;

    const CUnitset* m_pUnitset = nullptr;
    const CTechnologyDesc* m_pTechnology = nullptr;
    CGeneralWindow m_wndContainer;
    std::unique_ptr<CTechnologyDescriptionWindow> m_pDescription;
};

class CTechnologyDialog : public CCustomDialog, public CTechnologyTreeWindowParent {
public:
    static constexpr UINT kFundingBox = 8128, kDetails = 8129, kSpin = 1000;

    explicit CTechnologyDialog(const CUnitset* unitset, CWnd* parent = nullptr);
    ~CTechnologyDialog() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnFundingChanged();
    void OnDetails();
    void UpdateDetailsButton();
    void OnResearchQueueChanged() override;
    void OnSelectionCleared() override;

    const CUnitset* m_pUnitset;
    // The game screen's player world unless set before OnInitDialog; null: a picture only.
    CWorldDescPlayer* m_pWorld = nullptr;
    bool m_bWorldGiven = false;
    float m_fResearchPointsPerTurn = 2.0f;

    CGeneralWindow m_wndContainer;
    CBCStatic2 m_lblResearching, m_lblFunding, m_lblPoints;
    CEdit m_editFunding;
    CSpinButtonCtrl m_spinFunding;
    CBCButton m_btnDetails;
    CTechnologyTreeWindow m_Tree;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void OnTreeButton(UINT id);
    void ShowDescription(const CTechnologyDesc* technology);
};

// A technology's row of the research screen; freed after the message that
// deleted it when that message was its own click.
class CTechnologyRowButton : public CBCButton {
public:
    const CTechnologyDesc* m_pTechnology = nullptr;
    bool m_bFreeWhenDestroyed = false;

protected:
    void PostNcDestroy() override {
        if (m_bFreeWhenDestroyed) delete this;
    }
};
struct STechnologyRowDeleter {
    void operator()(CTechnologyRowButton* row) const;
};
using TechnologyRowPtr = std::unique_ptr<CTechnologyRowButton, STechnologyRowDeleter>;

class CTechnologyDialog2 : public CCustomDialog {
public:
    static constexpr UINT kViewTechnologyTree = 8127, kFundingBox = 8128, kSpin = 1000;
    static constexpr UINT kOptionsTab = 8236, kKnownTab = 8237, kOpenRulesBrowser = 8238;
    static constexpr UINT kFirstOption = 10000, kFirstListEntry = 15000;
    static constexpr UINT kPreviewTimer = 10, kPreviewMs = 50;
    static constexpr int kRowHeight = 44;

    explicit CTechnologyDialog2(CWnd* parent = nullptr);
    ~CTechnologyDialog2() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnTimer(uintptr_t id) override;

    void OnFundingChanged();
    void BuildResearchOptions();
    void BuildKnownTechnologies();
    void BuildResearchList();
    void UpdateButtonText(CTechnologyRowButton& button);
    void UpdateButtonColour(CTechnologyRowButton& button);
    void RetextOptions();
    void ShowDescription(const CTechnologyDesc* technology);
    // A description page's link: only the program's own addresses ("page:",
    // "gen:") go on to the rules browser; false for any other.
    bool OnDescriptionLink(const CString& address);

    // Inputs (the common state's unless set before OnInitDialog)
    const CUnitset* m_pUnitset = nullptr;
    CWorldDescPlayer* m_pWorld = nullptr;
    float m_fResearchPointsPerTurn = 2.0f;
    bool m_bOptionsShown = true;
    CString m_strRulesBrowserAddress;
    const CTechnologyDesc* m_pPreviewed = nullptr;

    // Controls
    CGeneralWindow m_wndLeft, m_wndListFrame, m_wndRight;
    CBCButton m_btnOptionsTab, m_btnKnownTab;
    CTabOutline m_Outline;
    CGeneralSubWindow m_wndOptions, m_wndList;
    CBCStatic2 m_lblListHeader, m_lblFunding, m_lblPoints;
    CEdit m_editFunding;
    CSpinButtonCtrl m_spinFunding;
    CBCButton m_btnViewTree;
    std::vector<TechnologyRowPtr> m_OptionButtons;
    std::vector<TechnologyRowPtr> m_ListButtons;
    std::vector<std::unique_ptr<CBCStatic2>> m_Connectors;
    std::unique_ptr<IUnitTemplatePage> m_pUnitPage;
    CWnd* m_pUnitPageWnd = nullptr;
    std::unique_ptr<CBuildingDescriptionWindow> m_pBuildingPage;
    std::unique_ptr<CTechnologyDescriptionWindow> m_pTechnologyPage;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CTechnologyRowButton* AddRow(CGeneralSubWindow& pane, std::vector<TechnologyRowPtr>& rows,
                                 const CTechnologyDesc* technology, UINT id, int y, int indent);
    void OnOption(const CTechnologyDesc* technology);
    void OnListEntry(const CTechnologyDesc* technology);
    void RefreshReports();
    void AddConnectorPiece(const wchar_t* picture, int x, int y, int height);

    UINT m_nNextOptionId = kFirstOption;
};

// The research screen modally over the main window, and the tree alone.
void RunResearchScreen();
void RunTechnologyTreeDialog(const CUnitset* unitset, CWnd* parent);
