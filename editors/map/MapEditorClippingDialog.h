// CMapEditorMapClippingDialog ("Clip Map"): cuts the edited map to a new
// rectangle of the old one, or extends it, through the server world's clip.
#pragma once

#include <algorithm>
#include <memory>

#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CEdit;
class CSpinButtonCtrl;
class CWorldDescServer;

class CMapEditorMapClippingDialog : public CCustomDialog {
public:
    static constexpr UINT kEditId = 8111, kSpinId = 1000;
    enum ERow { kNewX, kNewY, kNewWidth, kNewHeight, kRowCount };

    explicit CMapEditorMapClippingDialog(CWnd* parent = nullptr);
    ~CMapEditorMapClippingDialog() override;
    BOOL OnInitDialog() override;
    // Clips the world; a rectangle that keeps nothing of the old map is
    // refused with a message and the dialog stays open.
    void OnOK() override;

    // The rectangle's origin snapped toward zero to whole cells: the clip
    // moves the terrain by whole cells, so the objects must move by as much.
    static int SnapToCell(int units) { return units / 4 * 4; }
    // The size arrows go down to 800, or to a smaller map's own size so that
    // clipping it need not enlarge it.
    static int MinimumSize(int current) { return std::min(800, std::max(current, 4)); }
    // Whether the rectangle keeps at least one cell of the old map.
    static bool KeepsSomething(int x, int y, int width, int height, int oldWidth, int oldHeight);

    CEdit* GetEdit(int row) const { return m_Rows[row].edit.get(); }
    CSpinButtonCtrl* GetSpin(int row) const { return m_Rows[row].spin.get(); }

    // Start values, in world units.
    int m_nNewX = 0, m_nNewY = 0, m_nNewWidth = 0, m_nNewHeight = 0;

private:
    struct SRow {
        CBCStatic2 label;
        std::unique_ptr<CEdit> edit;
        std::unique_ptr<CSpinButtonCtrl> spin;
    };
    CGeneralWindow m_wndFrame;
    SRow m_Rows[kRowCount];
};
