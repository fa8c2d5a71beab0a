// CUnitsetAnalysisWindow2: the chart of the "Unit Analysis" dialog. One
// point per compared unit type: across, the attrition ratio (bad on the
// left, even in the middle, good on the right); up, the turns the fight
// takes. A point's colour tells which unit is faster.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"

// One point of the chart.
struct CUnitsetAnalysisItem {
    CString m_strName;
    int m_nX = 0;     // mapped, in the window
    int m_nY = 0;
    int m_nKind = 0;  // 0 black (neither faster), 1 green, 2 red
    CString m_strDescription;
};

class CUnitsetAnalysisWindow2 : public CGeneralSubWindow2 {
public:
    CUnitsetAnalysisWindow2();
    ~CUnitsetAnalysisWindow2() override;

    // Creation on corners, laid out at once.
    BOOL Create(const CRect& rect, CWnd* parent) override;
    BOOL Create(const CRect& rect, CWnd* parent, UINT id);

    // Points
    void ClearPoints();
    void AddPoint(const CString& name, float ratio, float time, int kind, const CString& description);
    // A label over the first point of that name (none when no point has it).
    void HighlightPoint(const CString& name);

    // Name boxes above the plot
    void SetLeftTitle(const CString& text) { m_strLeftTitle = text; }
    void SetRightTitle(const CString& text) { m_strRightTitle = text; }
    void BuildNameBoxes();

    // Where a point lands, for a window of width W and height H.
    static int MapX(float ratio, int width);
    static int MapY(float time, int height);

    const std::vector<std::unique_ptr<CUnitsetAnalysisItem>>& GetPoints() const { return m_Points; }
    CBCButton* GetHighlight() const { return m_pHighlight.get(); }
    const std::vector<std::unique_ptr<CBCStatic2>>& GetExtraWidgets() const { return m_Extra; }

    int m_nWidth = 0, m_nHeight = 0;
    CRect m_rcPlot;
    CRect m_rcPoints;
    std::vector<CString> m_LeftNames, m_CentreNames, m_RightNames;
    CString m_strLeftTitle, m_strRightTitle;

protected:
    void OnPaint() override;

private:
    CMaskedBitmap& PointPicture(int kind);
    CMaskedBitmap m_bmpBlack, m_bmpGreen, m_bmpRed;
    CBCStatic2 m_lblBad, m_lblGood, m_lblAttrition;
    std::vector<std::unique_ptr<CUnitsetAnalysisItem>> m_Points;
    std::unique_ptr<CBCButton> m_pHighlight;
    std::vector<std::unique_ptr<CBCStatic2>> m_Extra;
};
