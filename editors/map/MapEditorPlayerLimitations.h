// The scenario's player restrictions: CMapEditorPlayerLimitationsDialog lists
// each player with what he may not do and an Edit button;
// CMapEditorPlayerLimitationsPlayerDialog turns one player's two flags on and
// off. The flags change the moment the user clicks.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CMapEditorPlayerLimitationsDialog : public CCustomDialog {
public:
    static constexpr UINT kFirstEdit = 10001, kLastEdit = 10010;

    explicit CMapEditorPlayerLimitationsDialog(CWnd* parent = nullptr);
    ~CMapEditorPlayerLimitationsDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override { EndDialog(IDOK); }
    void BuildRows();
    void OnButtonGroupClicked(UINT id) override;

    // The rows' controls, top to bottom.
    const std::vector<std::unique_ptr<CBCButton>>& GetRows() const { return m_Rows; }

private:
    CGeneralWindow m_wndFrame;
    CMaskedBitmap m_bmpMark, m_bmpEdit;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
    // Rows taken down while one of them handled its own click: they go at the next rebuild.
    std::vector<std::unique_ptr<CBCButton>> m_RetiredRows;
};

class CMapEditorPlayerLimitationsPlayerDialog : public CCustomDialog {
public:
    static constexpr UINT kNoWar = 8801, kNoPeace = 8802;

    explicit CMapEditorPlayerLimitationsPlayerDialog(CWnd* parent = nullptr);
    ~CMapEditorPlayerLimitationsPlayerDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override { EndDialog(IDOK); }
    void OnToggle(UINT id);

    int m_nPlayer = 0;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowCheck(CBCStatic2& button, bool on);

    CGeneralWindow m_wndFrame;
    CBCStatic2 m_btnNoWar, m_btnNoPeace;
    CMaskedBitmap m_bmpCheckOn, m_bmpCheckOff;
};
