// CCustomFieldOrder: a named selection of a player's objects, kept by the
// player's world and carried by its orders to the server.
#pragma once

#include "core/IntList.h"
#include "core/StringListEx.h"
#include "platform/String.h"

class CByteStream;

class CCustomFieldOrder {
public:
    // Save form: the two texts as 8-bit text, then the id list.
    void Write(CByteStream& stream) const;
    // False on a short stream or a count the bytes cannot hold.
    bool Read(CByteStream& stream);

    CString m_strName;              // the selection's name
    CString m_strText;              // second text
    CIntList m_ids;                 // object ids
    // The unit categories the player ticked for it in the field-orders
    // editor. Not part of the save form, which other programs read as it is.
    CStringListEx m_Categories;
};
