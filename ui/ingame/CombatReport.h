// CCombatReport: one object's combat record of one turn as a row of the
// reports panel: its picture, its name and what befell it, with the
// opponents named in the tooltip.
#pragma once

#include <memory>
#include <vector>

#include "objects/CombatRecord.h"

class CBCButton;
class CMaskedBitmap;
class CWnd;
class CWorldDesc;

class CCombatReport {
public:
    explicit CCombatReport(const CPoiCombatRecord& record);
    ~CCombatReport();
    CCombatReport(const CCombatReport&) = delete;
    CCombatReport& operator=(const CCombatReport&) = delete;

    // Adds every attacker and target id of the hits other than the object's
    // own, keeping the list ascending and without duplicates.
    void CollectOpponents(std::vector<int>& ids) const;
    // Builds (or rebuilds) the row label at (x, y) of the parent; returns its height.
    int CreateRow(CWorldDesc& world, CWnd* parent, int x, int y);

    int GetObjectId() const { return m_Record.m_nObjectId; }
    int GetTurn() const { return m_Record.m_nTurnIndex; }
    const CPoiCombatRecord& GetRecord() const { return m_Record; }
    CBCButton* GetRow() const { return m_pRow.get(); }
    // The row's tooltip: its text and the opponents' names.
    const CString& GetTooltip() const { return m_strTooltip; }

    int m_nRowId = 0;
    CMaskedBitmap* m_pImage = nullptr;  // the row's picture while it exists
    std::unique_ptr<CBCButton> m_pRow;

private:
    // A copy: the events are shared references, so the report stays whole
    // when its object leaves the world.
    CPoiCombatRecord m_Record;
    CString m_strTooltip;
};
