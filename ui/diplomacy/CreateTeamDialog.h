// CCreateTeamDialog: proposes a new team, a name and the players who should
// form it, the proposer always among them. OK sends the suggestion to the
// game server and the members, and a mail to the other members carrying the
// suggestion's key and member list; it ends with IDOK once sent. An empty
// name or a lone member leaves it open.
#pragma once

#include <memory>
#include <vector>

#include "core/IntList.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CEdit;
class CGeneralSubWindow2;

class CCreateTeamDialog : public CCustomDialog {
public:
    static constexpr UINT kNameEdit = 8536, kFirstRow = 10000;

    explicit CCreateTeamDialog(CWnd* parent = nullptr);
    ~CCreateTeamDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnButtonGroupClicked(UINT id) override;

    const CIntList& GetMembers() const { return m_Members; }
    CEdit* GetNameEdit() const { return m_pName.get(); }
    // The row of the player, or null.
    CBCButton* FindRow(int player) const;
    bool IsTicked(int player) const;
    // The suggestion's id text of the last proposal sent (empty: none).
    const CString& GetSentTeamId() const { return m_strSentId; }

private:
    void ShowTick(CBCButton& row, bool ticked);

    int m_nLocalPlayer = 0;
    CIntList m_Members;
    CString m_strSentId;
    CMaskedBitmap m_bmpChecked, m_bmpUnchecked;
    CGeneralWindow m_wndContent;
    CBCButton m_lblName;
    std::unique_ptr<CEdit> m_pName;
    std::unique_ptr<CGeneralSubWindow2> m_pList;
    std::vector<std::unique_ptr<CBCButton>> m_Rows;
};
