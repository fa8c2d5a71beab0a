/*
 * Handles the mouse release of a link button: inside the client area and with a link set, it opens
 * the link after the default handling, and shows a warning box if that fails.
 */
#include "toolkit/BCButtonURL.h"

#include "toolkit/MessageDialogs.h"
#include "toolkit/WebLink.h"

void CBCButtonURL::OnLButtonUp(UINT, CPoint point) {
    CRect client;
    GetClientRect(&client);
    const bool clicked = client.PtInRect(point) && !m_strURL.IsEmpty();
    Default();
    if (clicked && !qel::OpenWebLink(m_strURL)) {
        // Nothing else would tell the user why no browser came up.
        CWarningDialog box(0, L"Qel",
                           L"The link could not be opened:\n" + m_strURL +
                               L"\n\nOpening links needs xdg-open (the xdg-utils package) and a web browser.",
                           false, GetTopLevelParent());
        box.DoModal();
    }
}
