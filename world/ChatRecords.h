// Two small records kept in a player's world: a chat group (a name and the
// player numbers in it) and one line of the player's event messages.
#pragma once

#include <cstdint>

#include "core/IntList.h"
#include "platform/String.h"

class CByteStream;

class CChatGroup {
public:
    // Saving: tag "CGS", int32 version 1, the name as 8-bit text, the player
    // list (int32 count, int32 values). False on a short stream or a player
    // outside 1..10 (the group then keeps what it held).
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);

    CString m_strName;
    CIntList m_Players;
};

class CInstantMessageLine {
public:
    // Saving: int16 version 1, wide time-of-day text, int32 sender, int32
    // kind, wide text. Other versions read nothing more. False on a short stream.
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);

    CString m_strTimeOfDay;  // "%I:%M%p" in lower case
    int32_t m_iSender = 0;
    int32_t m_iKind = 0;
    CString m_strText;
    void* m_pData = nullptr;  // not saved
    int32_t m_iData = 0;      // not saved
    CString m_strReference;   // not saved
};
