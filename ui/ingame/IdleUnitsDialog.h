// CIdleUnitsDialog: the popup beside the "Idle Units" button listing each
// unit type among the player's idle units with how many there are; the
// chosen type is read after it closes (null: none chosen).
#pragma once

#include <memory>
#include <vector>

#include "toolkit/GeneralWindow.h"
#include "ui/ingame/PopupMenuDialog.h"

class CBCButton;
class CUnitTemplate;

class CUnitTemplateAndLong {
public:
    CUnitTemplateAndLong(const CUnitTemplate* type, long count) : m_pTemplate(type), m_nCount(count) {}
    const CUnitTemplate* m_pTemplate;
    long m_nCount;
};

class CIdleUnitsDialog : public CPopupMenuDialog {
public:
    static constexpr UINT kFirstEntry = 10000;

    explicit CIdleUnitsDialog(CWnd* parent = nullptr);
    ~CIdleUnitsDialog() override;
    // One idle unit of the type: its entry counts one more, or a new entry
    // goes in at the type's place in the unit set.
    void AddUnit(const CUnitTemplate* type);
    BOOL OnInitDialog() override;
    // "%d  %s": the count and the type's name.
    static CString EntryText(const CUnitTemplateAndLong& entry);

    const std::vector<std::unique_ptr<CUnitTemplateAndLong>>& GetEntries() const { return m_Entries; }
    const std::vector<std::unique_ptr<CBCButton>>& GetButtons() const { return m_Buttons; }
    int GetWidth() const { return m_nWidth; }
    CPoint m_ptPosition{500, 400};
    int m_nHeight = 400;
    const CUnitTemplate* m_pChosen = nullptr;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::vector<std::unique_ptr<CUnitTemplateAndLong>> m_Entries;
    CGeneralWindow m_wndList;
    std::vector<std::unique_ptr<CBCButton>> m_Buttons;
    int m_nWidth = 0;
};
