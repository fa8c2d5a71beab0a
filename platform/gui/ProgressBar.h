// CProgressCtrl: the standard progress bar. A sunken frame whose inside fills
// from the left in the highlight colour, in proportion to the position within
// the range; the smooth style fills continuously, the plain one in blocks.
#pragma once

#include "platform/gui/Wnd.h"

constexpr DWORD PBS_SMOOTH = 0x01;

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    using CWnd::Create;
    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const {
        lower = m_lower;
        upper = m_upper;
    }
    // Returns the previous position; positions are kept inside the range.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    // The width of the filled part for the current position.
    int FilledWidth() const;

protected:
    void OnPaint() override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_lower = 0, m_upper = 100, m_pos = 0;
};
