// CSMUViewerWindow: the list of the user's own documents that the load and
// save dialog embeds. The content browser installs the real list through
// SetSMUViewerFactory; without one the dialog shows this empty base.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Wnd.h"

class CHeaderInformationForFile;

// List modes
constexpr int kViewerMapsAndScenarios = 1;
constexpr int kViewerRulesSets = 2;
constexpr int kViewerSavedGames = 3;

class CSMUViewerWindowCallbackObject {
public:
    virtual ~CSMUViewerWindowCallbackObject() = default;
    // The user picked a document; the viewer's selected header holds it.
    virtual void OnSelectionChanged() = 0;
};

class CSMUViewerWindow : public CWnd {
public:
    CSMUViewerWindow() = default;
    ~CSMUViewerWindow() override;

    // A child of the parent at (x, y), width x height.
    virtual BOOL CreateViewer(int x, int y, int width, int height, CWnd* parent);
    // Switches the listing on: the first time it fills the list at once.
    void SetListingOn();
    // Rebuilds the list of the current mode; the pick is forgotten.
    virtual void FillList() { m_pSelectedHeader = nullptr; }

    // Settings written before CreateViewer
    int m_nListMode = 0;             // kViewer...
    bool m_bShowMaps = false;        // maps and scenarios mode
    bool m_bShowScenarios = false;
    bool m_bShowBoth = false;        // maps and scenarios together
    bool m_bShowUnitsets = false;    // rules-sets mode
    bool m_abShowGames[4] = {};      // saved-games mode: the kinds listed
    bool m_bSaveMode = false;
    CSMUViewerWindowCallbackObject* m_pCallback = nullptr;

    // The picked document (owned by the list), or null.
    CHeaderInformationForFile* m_pSelectedHeader = nullptr;

private:
    bool m_bListingOn = false;
};

using SMUViewerFactory = std::function<std::unique_ptr<CSMUViewerWindow>()>;
// An empty factory restores the empty base.
void SetSMUViewerFactory(SMUViewerFactory factory);
std::unique_ptr<CSMUViewerWindow> MakeSMUViewerWindow();
