// The layer's side of window scroll bars: the client area they leave, their
// painting and their mouse handling. Not for the layer's users.
#pragma once

#include "platform/gui/Wnd.h"

typedef struct _cairo_region cairo_region_t;

namespace qel::gui {

// The window's size less the bars it shows.
CSize ClientSizeOf(const CWnd* wnd);
// The client area in OS-window coordinates.
CRect ClientScreenRectOf(const CWnd* wnd);
bool InClientArea(const CWnd* wnd, CPoint screen);

// Paints the window's bars (and the corner between them) inside `dirty`.
void PaintScrollBars(CWnd* wnd, cairo_region_t* dirty);
void ForgetScrollBars(CWnd* wnd);

// Pointer input on the bars. Each returns true when the bars took the event:
// a press on a bar starts tracking, which keeps every pointer event until the
// button goes up.
bool ScrollBarButton(CWnd* target, CPoint screen, bool leftButton, bool down);
bool ScrollBarMouseMove(CPoint screen);

}  // namespace qel::gui
