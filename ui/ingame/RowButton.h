// A generated row of a list that a change rebuilds whole. The rebuild that a
// row's own click starts takes it off the screen at once but frees it only
// after that message (in PostNcDestroy).
#pragma once

#include <memory>

#include "toolkit/BCButton.h"

class CDeferredRowButton : public CBCButton {
public:
    bool m_bFreeWhenDestroyed = false;

protected:
    void PostNcDestroy() override {
        if (m_bFreeWhenDestroyed) delete this;
    }
};

// Frees a control now, or a row button after the current message.
struct SDeferredRowDeleter {
    void operator()(CWnd* control) const {
        auto* row = dynamic_cast<CDeferredRowButton*>(control);
        if (row && row->GetSafeHwnd()) {
            row->m_bFreeWhenDestroyed = true;
            row->DestroyWindow();
        } else {
            delete control;
        }
    }
};
using RowControlPtr = std::unique_ptr<CWnd, SDeferredRowDeleter>;
