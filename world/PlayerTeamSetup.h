// CPlayerTeamSetup: one initial team of the game settings, its name and members.
#pragma once

#include <vector>

#include "platform/String.h"

class CPlayerTeamSetup {
public:
    CString m_strName;           // unique within the settings
    std::vector<int> m_Members;  // player numbers
};
