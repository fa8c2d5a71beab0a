// Player interactions: small records of what one nation did to another (a
// declaration of war, a sneak attack, an alliance, a team, a trade, a fight,
// a border violation, an answer to a call to war). The server keeps them in
// the order they happened and saves them with the game; nobody stores
// feelings: they are rebuilt from neutral by replaying the whole list, so
// recent happenings weigh fully and old ones fade.
//
// Each kind is saved under its numeric class-id header (id << 8) followed by
// a version byte and its fields; older versions still read.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/IntList.h"
#include "core/Matrix2D.h"
#include "platform/String.h"

class CByteStream;

class CPlayerInteraction {
public:
    virtual ~CPlayerInteraction() = default;

    virtual int GetClassId() const;
    // The save form: class-id header, version, fields.
    virtual void Write(CByteStream& stream) const;
    // Reads the form back (the header is skipped when the cursor is on it);
    // bad data leaves the stream marked overrun.
    virtual void Read(CByteStream& stream);
    // Changes cells of the feelings matrix (cell (x, y): x's feelings
    // towards y); no kind changes the relation states.
    virtual void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const;

    // The effect of an interaction age turns old: full for span turns, then
    // falling linearly to half by twice the span, then amount x span / age.
    static float Decay(int age, float amount, float span);
    // Span every fading kind uses.
    static constexpr float kSpan = 8.0f;

    int32_t m_nTurn = -1;  // the turn it was recorded at

protected:
    // Skips the class-id header when the cursor is on one, then reads the version byte.
    static int ReadHeaderAndVersion(CByteStream& stream);
    void WriteHeader(CByteStream& stream, int version) const;
    // Header, version, turn, a, b.
    void WriteTurnPair(CByteStream& stream, int version, int a, int b) const;
};

// Declarer a, target b.
class CPlayerInteraction_DeclaredWar : public CPlayerInteraction {
public:
    CPlayerInteraction_DeclaredWar() = default;
    CPlayerInteraction_DeclaredWar(int turn, int a, int b) : m_nA(a), m_nB(b) { m_nTurn = turn; }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
};

// A war both players were in when the game began.
class CPlayerInteraction_BeginWar : public CPlayerInteraction {
public:
    CPlayerInteraction_BeginWar() = default;
    CPlayerInteraction_BeginWar(int turn, int a, int b) : m_nA(a), m_nB(b) { m_nTurn = turn; }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
};

class CPlayerInteraction_CreatedTeam : public CPlayerInteraction {
public:
    CPlayerInteraction_CreatedTeam() = default;
    CPlayerInteraction_CreatedTeam(int turn, const CIntList& members) : m_Members(members) { m_nTurn = turn; }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    CIntList m_Members;
};

// A trade that improved the row player's feelings towards the column player.
class CPlayerInteraction_Trade : public CPlayerInteraction {
public:
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
    CString m_strName;  // the agreement's name
    int32_t m_nValue = 0;
    int32_t m_nRow = 0, m_nColumn = 0;
    float m_fBonus = 0.0f;
};

class CPlayerInteraction_CreatedAlliance : public CPlayerInteraction {
public:
    CPlayerInteraction_CreatedAlliance() = default;
    CPlayerInteraction_CreatedAlliance(int turn, int a, int b) : m_nA(a), m_nB(b) { m_nTurn = turn; }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
};

// Only ever made by loading a saved game; its turn is not saved.
class CPlayerInteraction_AskedToJoinInWar : public CPlayerInteraction {
public:
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
    int32_t m_nResponse = 0;  // 1 joined, 2 declined, 3 refused
};

// Attacker a, victim b.
class CPlayerInteraction_SneakAttack : public CPlayerInteraction {
public:
    CPlayerInteraction_SneakAttack() = default;
    CPlayerInteraction_SneakAttack(int turn, int a, int b) : m_nA(a), m_nB(b) { m_nTurn = turn; }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
};

// Only ever made by loading a saved game; its turn is not saved.
class CPlayerInteraction_Combat : public CPlayerInteraction {
public:
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
    int32_t m_nP = 0, m_nQ = 0;
};

// Violator a inside the territory of b.
class CPlayerInteraction_BorderViolation : public CPlayerInteraction {
public:
    CPlayerInteraction_BorderViolation() = default;
    CPlayerInteraction_BorderViolation(int turn, int a, int b, float score) : m_nA(a), m_nB(b), m_fScore(score) {
        m_nTurn = turn;
    }
    int GetClassId() const override;
    void Write(CByteStream& stream) const override;
    void Read(CByteStream& stream) override;
    void Apply(int turn, CMatrix2DOf<int32_t>& relations, CMatrix2DOf<float>& feelings) const override;
    int32_t m_nA = 0, m_nB = 0;
    float m_fScore = 0.0f;
};

using CPlayerInteractionList = std::vector<std::unique_ptr<CPlayerInteraction>>;

// A new record of the class id (200 to 209), or null.
std::unique_ptr<CPlayerInteraction> CreatePlayerInteraction(int classId);
// Reads one record of any kind; null (the stream marked overrun) on an
// unknown class id or bad data.
std::unique_ptr<CPlayerInteraction> ReadPlayerInteraction(CByteStream& stream);
// The list: int32 count, then each record.
void WritePlayerInteractions(CByteStream& stream, const CPlayerInteractionList& list);
// Appends what it reads; false (the list unchanged, the stream marked
// overrun) when the count does not fit the bytes left or a record is bad.
bool ReadPlayerInteractions(CByteStream& stream, CPlayerInteractionList& list);
