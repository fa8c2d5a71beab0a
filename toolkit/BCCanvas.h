// CBCCanvas: a chart window drawing a title, line series scaled to its size,
// straight lines and pictures. The canvas owns its items; adding one does not
// repaint, the owner invalidates.
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Wnd.h"

class CMaskedBitmap;

struct CChartImage {
    CMaskedBitmap* m_pBitmap = nullptr;  // not owned
    int m_x = 0, m_y = 0;
};

struct CChartLineB {
    COLORREF m_crColor = 0;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;  // client coordinates
};

struct CChartLine {
    COLORREF m_crColor = 0;
    int m_nCount = 0;
    std::vector<float> m_values;  // a copy of the caller's values
};

class CBCCanvas : public CWnd {
public:
    CBCCanvas();
    ~CBCCanvas() override;

    // A visible child (id 132) on the rectangle.
    BOOL CreateCanvas(const CRect& rect, CWnd* parent);
    void AddImage(CMaskedBitmap* bitmap, int x, int y);
    void AddLine(COLORREF colour, int x1, int y1, int x2, int y2);
    void AddSeries(COLORREF colour, int count, const float* values);
    void Clear();
    // Draws every item onto the device context as the window shows them,
    // on white within a width x height frame.
    void Draw(CDC& dc, int width, int height) const;

    CString m_strTitle;
    const std::vector<std::unique_ptr<CChartImage>>& Images() const { return m_images; }
    const std::vector<std::unique_ptr<CChartLineB>>& Lines() const { return m_lines; }
    const std::vector<std::unique_ptr<CChartLine>>& Series() const { return m_series; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    std::vector<std::unique_ptr<CChartImage>> m_images;
    std::vector<std::unique_ptr<CChartLineB>> m_lines;
    std::vector<std::unique_ptr<CChartLine>> m_series;
};
