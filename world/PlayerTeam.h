// CPlayerTeam: a team of players as diplomacy proposes it, with who has
// accepted and who has refused. A team is formed once every member accepted.
#pragma once

#include "core/IntList.h"
#include "platform/String.h"

class CByteStream;
class CWorldBuildDesc;

class CPlayerTeam {
public:
    // Saving: marker 'a', int16 version 2, number, narrow id, wide name, the
    // three lists. Reads that form and the old one (narrow id and name,
    // members and accepted).
    void Serialize(CByteStream& stream) const;
    // False (and the stream marked overrun) on short data, a list longer
    // than the bytes left or a member that is no player number (1..10).
    bool Deserialize(CByteStream& stream);
    static constexpr int kVersion = 2;

    // "Name,T2;1,3," - what an acceptance or refusal must name exactly.
    CString GetDescription() const;
    // Every member has accepted (the team is formed).
    bool HaveAllMembersAccepted() const;
    // Adds (ascending, once) each accepted member that the settings list and
    // that has neither resigned nor been defeated.
    void GetRemainingAcceptedMembers(CIntList& list, const CWorldBuildDesc& settings) const;
    // Id, name and the three lists; the team number stays.
    void CopyFrom(const CPlayerTeam& other);
    bool IsMember(int player) const;
    // "%d-%f" of rand() and the performance clock in seconds.
    static CString MakeRandomId();

    int m_iTeamNumber = -1;      // shown as "T%d"
    CString m_strId;             // unique id
    CString m_strName;
    CIntList m_Members;   // player numbers proposed, in order
    CIntList m_Accepted;  // members who accepted, ascending
    CIntList m_Declined;  // members who refused, ascending
};

// A saved list of player numbers (the CIntList form); false, with the stream
// marked overrun, when it does not fit the stream or holds a number outside 1..10.
bool ReadPlayerNumberList(CByteStream& stream, CIntList& list);
