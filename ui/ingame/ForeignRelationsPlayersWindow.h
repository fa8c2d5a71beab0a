// CForeignRelationsPlayersWindow: the table of the foreign relations window:
// one block per other player with his attitude towards us (computer players),
// our relation, map sharing, pact and trade with him, his own allies,
// teammates and wars, and the buttons Declare War, Sneak Attack and Send
// Message. Rebuilt whenever the shown world's relations change.
#pragma once

#include <functional>
#include <vector>

#include "net/MessageManagerObserver.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/RowButton.h"

class CMessage2;
class CWorldDescPlayer;

class CForeignRelationsPlayersWindow : public CGeneralSubWindow2, public CMessageManagerObserver {
public:
    static constexpr UINT kFirstRowId = 10000;  // to 20000

    CForeignRelationsPlayersWindow();
    ~CForeignRelationsPlayersWindow() override;

    // Created hidden (the host shows it), with its header, rows built once
    // and the message manager observed.
    BOOL Create(const CRect& rect, CWnd* parent) override;
    void LayoutChildren() override;
    void Rebuild();
    // CMessageManagerObserver: the shown world's relations changed.
    void OnForeignRelationsFeelings() override { Rebuild(); }
    void OnChildCommand(UINT id) override;
    void OnRowCommand(UINT id);

    // Rows (for readers and tests)
    CGeneralSubWindow2& GetRows() { return m_wndRows; }
    const std::vector<RowControlPtr>& GetRowControls() const { return m_RowControls; }
    int GetBlockCount() const { return m_nBlocks; }
    // The action button of a player ("DeclareWar", "SneakAttack", "SendMessage").
    CBCButton* FindAction(int player, const CString& tag) const;

    // Where the mail and the declaration go (null: the message manager).
    std::function<void(CMessage2&)> m_pfnSend;

private:
    CWorldDescPlayer* ShownWorld() const;
    void DeclareWar(int player);
    void ToggleSneakAttack(CBCButton& button, int player);
    void Send(CMessage2& message);
    CBCStatic2* AddLine(const CString& text, const CRect& rect, COLORREF colour);

    CBCStatic2 m_lblHeaders[4];
    CBCStatic2 m_lblSeparator;
    CGeneralSubWindow2 m_wndRows;
    std::vector<RowControlPtr> m_RowControls;  // owned; replaced by every rebuild
    CMaskedBitmap m_bmpButtonFace;
    int m_nBlocks = 0;
    bool m_bObserving = false;
};
