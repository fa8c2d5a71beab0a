// The four small editors of one trade item of one side of an offer. Each is
// modal: its opener fills it, runs DoModal and copies the values back into
// its agreement only after IDOK; Cancel leaves the opener's values alone.
//   CTradeAmountDialog      a good's lump sum and per-turn amount
//   CTradeMapDialog         the map item: nothing, a one-time copy or the ongoing view
//   CTradePoiObjectDialog   the units, cities or resource sites a side gives
//   CTradeTechnologyDialog  the technologies a side gives
// The objects and technologies listed are those of the world the game screen
// shows; the trade offer dialog, the trade window and the proposal window
// use them alike.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "world/WorldObjects.h"

class CEdit;

// Typed amounts. A lump sum is the text's leading whole number, a per-turn
// amount a decimal number truncated toward zero ("7.99" 7, "1e3" 1000); text
// that is not a number gives 0, and both are kept between 0 and kMaxAmount.
inline constexpr int kMaxTradeAmount = 1000000;
int ParseLumpSumText(const CString& text);
int ParsePerTurnText(const CString& text);

class CTradeAmountDialog : public CCustomDialog {
public:
    static constexpr UINT kLumpSumEdit = 8169, kPerTurnEdit = 8170;

    CTradeAmountDialog(const CString& title, int lumpSum, int perTurn, CWnd* parent = nullptr);
    ~CTradeAmountDialog() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    CString m_strTitle;
    int m_nLumpSum = 0;  // in, and out after OK
    int m_nPerTurn = 0;

private:
    std::unique_ptr<CEdit> m_pLumpSum, m_pPerTurn;
    CBCButton m_lblLumpSum, m_lblPerTurn;
};

class CTradeMapDialog : public CCustomDialog {
public:
    static constexpr UINT kMapPeek = 1001, kOngoingView = 1002;

    CTradeMapDialog(bool oneTime, bool ongoing, CWnd* parent = nullptr);
    ~CTradeMapDialog() override;
    BOOL OnInitDialog() override;
    // Each press turns its option over and clears the other one.
    void OnMapPeek();
    void OnOngoingView();

    bool m_bOneTime = false;  // in, and out after OK; never both set after a press
    bool m_bOngoing = false;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void ShowChecks();
    CGeneralWindow m_wndContent;
    CBCButton m_btnPeek, m_btnOngoing, m_lblPeek, m_lblOngoing;
    CMaskedBitmap m_bmpChecked, m_bmpUnchecked;
};

// One row of a picker: a button that remembers its object or technology.
class CTradePickerRow : public CBCButton {
public:
    int m_nObjectId = 0;
    CString m_strName;
};

class CTradePoiObjectDialog : public CCustomDialog {
public:
    static constexpr UINT kFirstRow = 10000;
    static constexpr COLORREF kChosen = RGB(220, 225, 235);

    // Whose objects are listed. The caller then sets one mode flag, appends
    // the side's entries to the selection and runs DoModal; after OK the
    // selection holds the chosen entries, the earlier ones first.
    explicit CTradePoiObjectDialog(int player, CWnd* parent = nullptr);
    ~CTradePoiObjectDialog() override;
    BOOL OnInitDialog() override;
    void OnRowPressed(UINT id);
    bool IsChosen(int objectId) const;

    int m_nPlayer = 0;
    bool m_bUnits = false, m_bCities = false, m_bResources = false;
    std::vector<CPoiObjectIdAndName> m_Selection;  // in and out

    const std::vector<std::unique_ptr<CTradePickerRow>>& GetRows() const { return m_Rows; }
    CBCButton* GetNoItemsLabel() const { return m_pNoItems.get(); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int Kind() const;
    CGeneralWindow m_wndContent;
    std::vector<std::unique_ptr<CTradePickerRow>> m_Rows;
    std::unique_ptr<CBCButton> m_pNoItems;
};

class CTradeTechnologyDialog : public CCustomDialog {
public:
    static constexpr UINT kFirstRow = 10000;

    // The giver's technologies that the receiver lacks (and, when the
    // receiver is the shown player, has no research bonus for) are listed.
    CTradeTechnologyDialog(int giver, int receiver, CWnd* parent = nullptr);
    ~CTradeTechnologyDialog() override;
    BOOL OnInitDialog() override;
    void OnRowPressed(UINT id);

    int m_nGiver = 0, m_nReceiver = 0;
    std::vector<CString> m_Selection;  // in and out

    const std::vector<std::unique_ptr<CTradePickerRow>>& GetRows() const { return m_Rows; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CGeneralWindow m_wndContent;
    std::vector<std::unique_ptr<CTradePickerRow>> m_Rows;
};

// What the pickers list, without a window: the objects of the player in the
// mode's kind (4 city, 7 resource site, 12 unit) that the world holds, then
// the ones it only remembers; and the technologies the giver can hand over.
std::vector<CPoiObjectIdAndName> ListTradeObjects(CWorldDesc& world, int player, int kind);
std::vector<CString> ListTradeTechnologies(const CWorldDesc& world, int giver, int receiver);
