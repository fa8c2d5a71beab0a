// CTechnologyTreeWindow: the rules set's technology tree as a scrolling panel
// of CTechButton buttons joined by connector pieces, roots on the left. With
// research status on, each button shows whether the viewing player knows,
// has queued or can research its technology, with the share done and the
// turns left. The host gets the buttons' clicks as commands and hears of
// queue and selection changes through CTechnologyTreeWindowParent.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

class CTechTreeNode;
class CTechnologyDesc;
class CTechnologyTreeWindow;
class CUnitset;
class CWorldDescPlayer;

class CTechnologyTreeWindowParent {
public:
    virtual ~CTechnologyTreeWindowParent() = default;
    virtual void OnResearchQueueChanged() {}
    virtual void OnSelectionCleared() {}
};

class CTechButton : public CBCButton {
public:
    // States
    static constexpr int kPlain = 0, kQueued = 1, kAvailable = 2, kKnown = 3;
    // Vertical offset of the artwork, shared by every button.
    static constexpr int kTop = 15;

    BOOL Create(CTechnologyTreeWindow* owner, CTechTreeNode* node, int x, int y, CWnd* parent, UINT id);
    using CBCButton::Create;
    // Pictures for the state and highlight (corners, frame, enabled records, tab).
    void SetState(int state);

    CTechnologyTreeWindow* m_pTreeWindow = nullptr;
    CTechTreeNode* m_pNode = nullptr;
    const CTechnologyDesc* m_pTechnology = nullptr;
    int m_nState = kPlain;
    bool m_bHighlighted = false;
    CString m_strSubsetLabel;  // as drawn (cut to 180 px with "...")
    int m_nWidth = 0, m_nHeight = 0;
    int m_nTextWidth = 0;
};

class CTechnologyTreeWindow : public CGeneralSubWindow2 {
public:
    static constexpr UINT kFirstButtonId = 10000;
    static constexpr int kRowHeight = 80, kConnectorWidth = 50, kConnectorHeight = 40;
    // Connector pictures by the sides that carry a line: top, right, bottom, left.
    enum EConnector { k0111 = 1, k0101, k1010, k1100, k1110 };

    CTechnologyTreeWindow();
    ~CTechnologyTreeWindow() override;

    // A hidden panel; the connector pictures are loaded.
    BOOL Create(const CRect& rect, CWnd* parent) override;
    using CGeneralSubWindow2::Create;
    // Lays the whole tree out again from the rules set.
    void Rebuild();
    void SetResearchPointsPerTurn(float points);
    // Appends the technology to the player's queue unless queued; tells the parent in any case.
    void QueueTechnology(const CTechnologyDesc* technology);
    void ClearResearchQueue();
    void SetSelectedButton(CTechButton* button);
    void UpdateButtonState(CTechButton* button);
    void RefreshButtonText(CTechButton* button);
    CString GetButtonText(const CTechTreeNode* node) const;

    CTechButton* FindButton(UINT id) const;
    CTechButton* FindButtonByName(const CString& technology) const;
    // The connector's kind, for readers of the layout.
    static EConnector ConnectorKind(const CBCStatic2& piece);

    // Inputs (the host sets them before Rebuild)
    CTechnologyTreeWindowParent* m_pParent = nullptr;
    bool m_bShowResearchStatus = false;
    const CUnitset* m_pUnitset = nullptr;
    CWorldDescPlayer* m_pWorld = nullptr;  // the viewing player's, may be null
    float m_fResearchPointsPerTurn = 0.0f;

    // Layout
    std::vector<std::unique_ptr<CTechButton>> m_buttons;
    std::vector<std::unique_ptr<CBCStatic2>> m_connectors;
    CTechButton* m_pSelectedButton = nullptr;
    int m_nMaxX = 0, m_nMaxY = 0;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void AddNode(CTechTreeNode* node, int x, int y);
    void AddConnector(int left, int top, EConnector kind);
    bool IsQueued(const CTechnologyDesc* technology) const;
    int ViewingPlayer() const;

    std::array<CMaskedBitmap, 6> m_connectorBitmaps;
    UINT m_nNextId = kFirstButtonId;
};
