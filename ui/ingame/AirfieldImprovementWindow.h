// CAirfieldImprovementWindow: the description page of one airfield
// improvement beside the airfield dialog's lists: its cost and build time,
// the technologies it needs, what it repairs and its description, in the
// line style of the building pages.
#pragma once

#include "ui/ingame/DescriptionWindows.h"

class CAirfieldImprovement;

class CAirfieldImprovementWindow : public CDescriptionPage {
public:
    void SetAirfieldImprovement(const CAirfieldImprovement* improvement);
    // Deletes every line and builds the page for m_pImprovement.
    void RebuildContent();

    CUnitset* m_pUnitset = nullptr;                         // not owned; technologies' costs
    const CAirfieldImprovement* m_pImprovement = nullptr;  // not owned
};
