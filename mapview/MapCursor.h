// The map window's cursor selector: the cursor mode chosen for the point
// under the mouse or for the selection, what the selection can do, and the
// setting of the matching cursor.
#pragma once

class IMapApplication;

class CMapCursor {
public:
    // The program cursor's resource id for a mode 1..14; 0 for any other.
    static int GetResourceId(int mode);
    // Sets the mode's cursor unless it shows already; mode 0 sets none.
    void Apply(const IMapApplication& application);

    int m_nReserved = 0;
    int m_nMode = 0;
    int m_nAppliedMode = 0;
    // What the selection holds (set with the mode by the selection's update).
    bool m_bLandUnits = false;
    bool m_bWaterUnits = false;
    bool m_bAirUnits = false;
    bool m_bForeignMobiles = false;
    bool m_bOwnMobiles = false;
    bool m_bForeignFixed = false;
    bool m_bOwnFixed = false;
};
