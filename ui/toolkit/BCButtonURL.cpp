/*
 * Opens the button's address when the mouse is released inside it; default handling follows either
 * way.
 */
#include "ui/toolkit/BCButtonURL.h"

#include "ui/toolkit/WebLink.h"

void CBCButtonURL::OnLButtonUp(UINT, CPoint point) {
    CRect client;
    GetClientRect(&client);
    if (client.PtInRect(point) && !m_strURL.IsEmpty()) qel::OpenWebLink(m_strURL);
    Default();
}
