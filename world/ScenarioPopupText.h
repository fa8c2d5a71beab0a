// CScenarioPopupText: a message that a scenario shows to a player at a turn.
// The world keeps a list of them.
#pragma once

#include "platform/String.h"

class CByteStream;

class CScenarioPopupText {
public:
    // Saving: byte version 1, int32 player, int32 turn, wide title, wide text.
    // The reader ignores the version; false on a short stream (nothing changed).
    void Serialize(CByteStream& stream) const;
    bool Deserialize(CByteStream& stream);
    static constexpr int kVersion = 1;

    int m_iPlayer = 0;   // player number the text is for
    int m_iTurn = 0;     // turn at which it is shown
    CString m_strTitle;  // the pop-up window's caption
    CString m_strText;   // the message
};
