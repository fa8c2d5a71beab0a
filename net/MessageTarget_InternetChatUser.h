// A user of the Internet lobby as the watch stream describes it. The lobby
// windows pick the user's icon by the level.
#pragma once

#include <cstdint>

#include "platform/String.h"

class CMessageTarget_InternetChatUser {
public:
    int32_t m_iUserId = 0;
    int32_t m_iSecondId = 0;
    CString m_strName;       // the key the user is found by
    CString m_strThirdText;  // kept as the stream gives it
    int32_t m_iLevel = 0;
    bool m_bHosting = false;  // the user hosts a game
    CString m_strAddress;     // IP address
    CString m_strGUID;        // network GUID text
};
