// CCityPopup: a small modeless frame a city shows at a screen point, with one
// empty scrolling panel ready to be filled.
#pragma once

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CCity;

class CCityPopup : public CCustomDialog {
public:
    CCityPopup(CCity* city, int x, int y, CWnd* parent = nullptr);
    ~CCityPopup() override;
    BOOL OnInitDialog() override;

    // Made on the heap, created modeless over the main window and shown.
    static CCityPopup* Open(CCity* city, int x, int y);

    CCity* m_pCity = nullptr;  // not owned, not read
    int m_nX = 0, m_nY = 0;
    CGeneralWindow m_wndPanel;

protected:
    // One opened by Open deletes itself once its window is gone.
    void PostNcDestroy() override;

private:
    bool m_bOwnedByWindow = false;
};
