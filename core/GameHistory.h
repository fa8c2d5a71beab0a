// The history of the games each local user has played, kept in
// "GameHistory.data" in the per-user folder, and the military rank derived
// from it ("Private" to "General").
//
// The file is binary (written) or tag text (read only). A damaged file is
// moved aside to "GameHistory.data.damaged-<local date>-<time>" and a fresh
// history starts; a file that cannot be read at all, or moved, is never
// overwritten: the history loaded from it is marked unreadable and
// SaveGameHistory refuses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;

// One game of one user.
class CGameHistory_GameResult {
public:
    // Binary record: int16 version 1, id and date as UTF-16, then turn, time,
    // h, ai and r as int32.
    void Serialize(CByteStream& s) const;
    // Ignores the record's version; false when the stream ran out.
    bool Deserialize(CByteStream& s);
    // A "G" element: children id, date, turn, time, h, ai, r.
    void ReadXML(const CBCXMLItem& item);

    // The caller's updates
    // Raises turn when the given one is higher and adds the seconds played.
    void RecordProgress(int turn, int seconds);
    // Sets r to 1 when the user won, else -1; only while r is still 0.
    void RecordWinner(bool userWon);

    CString m_strId;    // the game's unique id
    CString m_strDate;  // local start time as the caller formats it
    int m_iTurn = 0;    // highest turn reached
    int m_iTime = 0;    // seconds played
    int m_iH = 0;       // human players
    int m_iAI = 0;      // computer players
    int m_iR = 0;       // 0 not decided, 1 won, -1 not won
};

// One user and the user's games.
class CGameHistory_User {
public:
    // Binary record: int16 version 1, name as UTF-16, int32 count, results.
    void Serialize(CByteStream& s) const;
    // False when the stream ran out or the count does not fit the stream.
    bool Deserialize(CByteStream& s);
    // A "U" element: a "Name" child and "G" children.
    void ReadXML(const CBCXMLItem& item);

    // The result with that id, or a new one appended.
    CGameHistory_GameResult* FindOrAddResult(const CString& id);
    // 1 (Private) to 5 (General).
    int GetRank() const;

    CString m_strName;
    std::vector<std::unique_ptr<CGameHistory_GameResult>> m_results;  // in file order
};

// The whole history.
class CGameHistory {
public:
    // The user with that name (exact), or a new one appended.
    CGameHistory_User* FindOrAddUser(const CString& name);

    // Reads the bytes of a history file in either form. False (and no users)
    // when they are neither; empty bytes are an empty history.
    bool ReadBytes(const std::string& bytes);
    // The binary form of the users.
    CByteStream WriteBinary() const;

    std::vector<std::unique_ptr<CGameHistory_User>> m_users;  // in file order
    bool m_bUnreadable = false;  // the file exists but could not be read: never save over it
};

// "GameHistory.data" in the per-user folder.
CString GetGameHistoryPath();
// A missing file gives an empty history, and so does a damaged one, moved
// aside and logged in "Errors.txt"; one that cannot be read or moved gives an
// empty history marked unreadable.
void LoadGameHistory(CGameHistory& history);
// Where a damaged history file at path goes when found at time (seconds since
// 1970); attempt counts up past names already taken.
CString GetDamagedGameHistoryPath(const CString& path, int64_t time, int attempt);
// Replaces the file with the binary form (temporary file + rename). False when
// the history is marked unreadable or the file cannot be written.
bool SaveGameHistory(const CGameHistory& history);
CGameHistory_User* FindOrAddUser(CGameHistory& history, const CString& name);

// Ranks
constexpr int kRankPrivate = 1;
constexpr int kRankGeneral = 5;
// "Private" ... "General" through the text table; "Undefined" for other values.
CString GetRankName(int rank);
// Which of the five insignia images shows the rank (0 to 4): ranks 2 to 5 have
// their own, rank 1 and any other value share the first.
int GetRankImageIndex(int rank);
