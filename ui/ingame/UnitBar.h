// CUnitBar: the strip along the bottom of the game and map-editor screens. It
// shows the objects its screen lists (units, unit groups and what they carry)
// as tiles, selects them, loads a unit dragged onto a carrier, groups a unit
// dragged onto another, unloads one dragged out onto the empty strip, and
// opens a small menu on a group to collapse, expand, rename or disband it.
//
// The strip is painted off-screen and copied between the two scroll buttons;
// the bar keeps each shown object's tile rectangle (strip coordinates) for
// its hit test. Everything runs on the user-interface thread.
#pragma once

#include <map>
#include <vector>

#include "platform/String.h"
#include "platform/gui/DC.h"
#include "platform/gui/Wnd.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"

class CPoiObject;
class CUnitGroup;
class CWorldDesc;

// What the owning screen gives the bar.
class IUnitBarHost {
public:
    virtual ~IUnitBarHost() = default;
    // The objects the screen lists, in order (top-level ones; carried ones
    // are shown inside them).
    virtual void GetUnitBarObjects(std::vector<CPoiObject*>& out) = 0;
    // The player whose objects may be dragged (0: any, as in the map editor).
    virtual int GetUnitBarViewer() { return 0; }
    // Deselects every object of the screen's world (and the map editor's).
    virtual void DeselectAllObjects() {}
    // The bar changed a selection: the map views repaint.
    virtual void OnUnitBarSelectionChanged() {}
    // A group was changed from its menu: the orders panel is rebuilt.
    virtual void OnUnitBarGroupChanged() {}
    // "Rename" from a group's menu.
    virtual void RenameUnitGroup(CUnitGroup& group) { (void)group; }
    // A double click on a tile.
    virtual void OnUnitBarDoubleClick(CPoiObject& object) { (void)object; }
};

class CUnitBar : public CWnd {
public:
    static constexpr UINT kScrollLeft = 8190;
    static constexpr UINT kScrollRight = 8189;
    static constexpr UINT kRename = 8646;
    static constexpr UINT kGroupMenuNotify = 10;
    static constexpr uintptr_t kScrollTimer = 20;
    static constexpr int kHeight = 69;
    static constexpr int kButtonWidth = 18;
    // Cursors
    static constexpr int kCursorCarry = 165;
    static constexpr int kCursorPlain = 167;
    static constexpr int kCursorRefused = 192;
    static constexpr int kCursorGroup = 198;
    static constexpr int kCursorUnload = 199;

    CUnitBar();
    ~CUnitBar() override;

    // A child of the parent along rect; takes the tile pictures and starts
    // the scroll timer.
    BOOL Create(const CRect& rect, CWnd* parent);
    using CWnd::Create;
    void SetHost(IUnitBarHost* host) { m_pHost = host; }
    // The world whose geography the drop rules consult; null shows no tiles.
    void SetWorld(CWorldDesc* world);
    CWorldDesc* GetWorld() const { return m_pWorld; }

    // Scrolling by pixels (kept inside the content); repaints.
    void ScrollBy(int delta);
    // The object whose tile holds the client point (the deepest, the last
    // drawn), or null.
    CPoiObject* HitTest(int x, int y) const;
    // Paints the strip into the DC at (0, 0), client width wide; returns the
    // content width.
    int PaintStrip(CDC& dc, int clientWidth);
    // Repaints at once.
    void Redraw();
    // Takes the sixteen tile pictures (Create does; painting without a window needs it).
    void LoadTilePictures();
    void SetHostAndWorld(IUnitBarHost* host, CWorldDesc* world) {
        m_pHost = host;
        m_pWorld = world;
    }

    // Reading
    int GetScrollOffset() const { return m_nScrollOffset; }
    int GetContentWidth() const { return m_nContentWidth; }
    bool IsLeftScrollEnabled() const { return m_bLeftEnabled; }
    bool IsRightScrollEnabled() const { return m_bRightEnabled; }
    int GetCursorId() const { return m_nCursorId; }
    const CString& GetHoverText() const { return m_strHoverText; }
    // A shown object's tile in client coordinates (empty when not shown).
    CRect GetTileRect(const CPoiObject* object) const;
    // The client point of a group's menu box (its left, bottom).
    CPoint GetMenuBoxPoint(const CPoiObject* group) const;
    // The group whose menu was opened last (until the choice arrives).
    CUnitGroup* GetMenuGroup() const { return m_pMenuGroup; }
    // Applies a group menu choice by its text.
    void ApplyGroupMenuChoice(const CString& choice);

    // The bar currently shown (null when none).
    static CUnitBar* s_pUnitBar;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnTimer(uintptr_t id) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    enum ETile { kPlain, kHighlight, kSelected, kSelectedHighlight };
    struct STileRecord {
        CRect rect;          // strip coordinates
        int depth = 0;
        bool group = false;
        CPoint menuBox;      // a group's menu box: its left and bottom
    };

    void GetListed(std::vector<CPoiObject*>& out) const;
    int MeasureWidth(CPoiObject& object) const;
    int DrawObject(CDC& dc, CPoiObject& object, int x, int depth);
    void DrawTileBackground(CDC& dc, CPoiObject& object, int x, int y, int width);
    void DrawOrderPicture(CDC& dc, CPoiObject& object, int x);
    void UpdateScrollButtons(int clientWidth);
    // Which cursor the pointer at the client point shows now.
    int ChooseCursor(CPoint point) const;
    void ApplyCursor(CPoint point);
    // Drop rules
    bool CanDrag(CPoiObject& object) const;
    bool WithinReach(CPoiObject& dragged, CPoiObject& target) const;
    bool CanCarry(CPoiObject& target, CPoiObject& dragged) const;
    bool CanGroup(CPoiObject& target, CPoiObject& dragged) const;
    bool CanUnload(CPoiObject& dragged) const;
    void DropOnto(CPoiObject& dragged, CPoiObject& target);
    void DropOnStrip(CPoiObject& dragged);
    void OpenGroupMenu(CUnitGroup& group);
    void SelectionChanged();
    static CMaskedBitmap* LoadPicture(std::map<CString, CMaskedBitmap>& cache, const CString& name);

    IUnitBarHost* m_pHost = nullptr;
    CWorldDesc* m_pWorld = nullptr;
    int m_nMouseX = 0, m_nMouseY = 0;            // last mouse position (client)
    CPoiObject* m_pHoverObject = nullptr;        // under the mouse
    CPoiObject* m_pDragObject = nullptr;         // under the mouse when the button went down
    bool m_bButtonDown = false;
    bool m_bGroupMenuHit = false;                // the press fell on a group's menu box
    CUnitGroup* m_pMenuGroup = nullptr;
    CBCStatic2 m_btnScrollLeft, m_btnScrollRight;
    CMaskedBitmap m_bmpLeft, m_bmpLeftDisabled, m_bmpRight, m_bmpRightDisabled;
    bool m_bLeftEnabled = false, m_bRightEnabled = false;
    bool m_bLeftShown = false, m_bRightShown = false;  // which pictures the buttons hold
    int m_nScrollOffset = 0, m_nContentWidth = 0, m_nClientWidth = 0;
    CString m_strHoverText;
    int m_nCursorId = kCursorPlain;
    CMaskedBitmap* m_Tiles[4][4] = {};           // [Whole, Start, Middle, End][ETile]
    std::map<const CPoiObject*, STileRecord> m_Records;
    CBitmap m_Strip;                             // the off-screen strip
    int m_nStripWidth = 0;
};
