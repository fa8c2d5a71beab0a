// Fonts, pictures and small builders the content browser's windows share.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"
#include "platform/gui/Wnd.h"

class CBCButton;
class CBCStatic2;
class CFont;
class CMaskedBitmap;

// The application's fonts as the content windows use them.
CFont* ContentBoldFont();       // 14 px bold: row labels
CFont* ContentTextFont();       // 14 px: values
CFont* ContentLinkFont();       // 14 px underlined: links
CFont* ContentTitleFont();      // 16 px: titles
CFont* ContentDateFont();       // 13 px: dates

// A picture of the program folder, loaded once and kept for the run; the
// graphics bundle's copy when it has one. PNG files load with the key given.
CMaskedBitmap* ContentPicture(const wchar_t* fileName, COLORREF key = RGB(255, 0, 255));

// Controls a window rebuilds from scratch: made visible, owned by the list.
class CContentControls {
public:
    ~CContentControls();
    CBCStatic2* AddLabel(CWnd* parent, const CString& text, const CRect& rect, CFont* font,
                         COLORREF background = RGB(255, 255, 255));
    CBCButton* AddButton(CWnd* parent, const CString& text, const CRect& rect, UINT id, CFont* font,
                         COLORREF background = RGB(255, 255, 255));
    // Destroys the windows now; their objects go at the next rebuild or with
    // the list, so a control still handling its click outlives the rebuild.
    void Clear();
    const std::vector<std::unique_ptr<CWnd>>& Controls() const { return m_controls; }

private:
    std::vector<std::unique_ptr<CWnd>> m_controls;
    std::vector<std::unique_ptr<CWnd>> m_retired;
};
