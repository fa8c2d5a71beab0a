// Which technologies every player knows: one record per player, sent with
// every update so a player's world can answer for the other players.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"
#include "world/PlayerUpdates.h"

class CByteStream;

class CPlayerTechnologyObject {
public:
    void Write(CByteStream& stream) const;
    // Appends the names read. False, with the stream marked bad, on short
    // data or a name count the bytes left cannot hold.
    bool Read(CByteStream& stream);
    // Exact, case-sensitive comparison.
    bool HasTechnology(const CString& name) const;

    int32_t m_iPlayer = 0;
    std::vector<CString> m_Technologies;
};

class CPlayerTechnologyObjectList : public IPlayerTechnologyList {
public:
    void Write(CByteStream& stream) const;
    // Replaces the held records; none are held after bad data.
    bool Read(CByteStream& stream);
    void Serialize(CByteStream& stream) const override { Write(stream); }

    CPlayerTechnologyObject* Find(int player) const;
    CPlayerTechnologyObject& FindOrCreate(int player);
    bool HasTechnology(int player, const CString& name) const override;
    void SetTechnologies(int player, const std::vector<CString>& names) override;
    void CopyFrom(const CPlayerTechnologyObjectList& other);

    std::vector<std::unique_ptr<CPlayerTechnologyObject>> m_Records;
};

// What the player world's record factory installs; the reader gives null on bad data.
std::unique_ptr<IPlayerTechnologyList> CreatePlayerTechnologyList();
std::unique_ptr<IPlayerTechnologyList> ReadPlayerTechnologyList(CByteStream& stream);
