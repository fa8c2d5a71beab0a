/*
 * Turns a cursor mode into a resource cursor through a table and sets it only when another one
 * shows; the mode is noted as applied either way.
 */
#include "mapview/MapCursor.h"

#include "mapview/MapWindowSeams.h"
#include "platform/gui/Cursor.h"

int CMapCursor::GetResourceId(int mode) {
    static constexpr int kIds[14] = {192, 167, 152, 160, 1008, 1010, 150, 161, 175, 1007, 165, 165, 199, 198};
    return mode >= 1 && mode <= 14 ? kIds[mode - 1] : 0;
}

void CMapCursor::Apply(const IMapApplication& application) {
    if (const int id = GetResourceId(m_nMode)) {
        HCURSOR cursor = application.GetResourceCursor(id);
        if (cursor && GetCursor() != cursor) SetCursor(cursor);
    }
    m_nAppliedMode = m_nMode;
}
