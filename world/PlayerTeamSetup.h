// CPlayerTeamSetup: one initial team of the game settings, its name and members.
#pragma once

#include "core/IntList.h"
#include "platform/String.h"

class CPlayerTeamSetup {
public:
    CString m_strName;           // unique within the settings
    CIntList m_Members;  // player numbers
};
