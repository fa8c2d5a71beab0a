// CBCButtonURL: a button that opens its web link in the user's browser when
// clicked. Links other than http(s) addresses are refused.
#pragma once

#include "toolkit/BCButton.h"

class CBCButtonURL : public CBCButton {
public:
    BOOL SetURL(const CString& link) {
        m_strURL = link;
        return TRUE;
    }

    CString m_strURL;

protected:
    // No click sound and no check toggling: the release opens the link.
    void OnLButtonUp(UINT flags, CPoint point) override;
};
