// A room of the Internet lobby, and one event line of the watch stream.
#pragma once

#include <cstdint>

#include "platform/String.h"

class CQelInternetRoom {
public:
    CString m_strName;         // the key
    CString m_strDisplayText;  // the name with its player count
    bool m_bLocked = false;    // the room has a password
};

class CQelInternetMessage {
public:
    int32_t m_iPublicId = 0;   // 0 when private
    int32_t m_iPrivateId = 0;  // 0 when public
    bool m_bFromStream = false;
    bool m_bSecond = false;    // carried, unused
    CString m_strSender;
    CString m_strKind;
    CString m_strText;
    CString m_strDisplayText;  // the lobby window may rewrite it
    bool m_bHandled = false;   // set by the lobby window once shown
};
