// Worlds drawn in code for the computer players' geography: one character a
// cell ('.' sea, '#' land, 'C' city ground), a server world with geos, road
// chunks and objects; and region graphs built by hand.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/AIRegions.h"
#include "core/ByteMap.h"
#include "server/ServerTestKit.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"

namespace qel::test {

class GeoWorld {
public:
    // Players 1..kinds.size() of those kinds.
    explicit GeoWorld(const std::vector<std::string>& rows, bool wrapX = false,
                      std::vector<int> kinds = {enumNoviceAI, enumRemotePlayer}) {
        const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
        m_Settings.SetWorldSize(w * 4, h * 4);
        m_Settings.m_bWrapX = wrapX;
        m_Settings.m_iPlayerCount = static_cast<int>(kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = static_cast<int>(i) + 1;
            player->m_iKind = kinds[i];
            m_Settings.AddPlayer(std::move(player));
        }
        m_pWorld = std::make_unique<CWorldDescServer>(&m_Settings);
        m_pWorld->CreateGrids();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                m_pWorld->GetTerrainMap()->SetCell(x, y, rows[y][x] == '.' ? 2 : 10);
                m_pWorld->GetLandTypeMap()->SetCell(x, y, 3);
            }
        m_pWorld->RefreshDerivedMaps(true, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rows[y][x] == 'C') m_pWorld->GetTerrainCodeMap()->SetCell(x, y, 8);
        m_pWorld->RebuildGeography();
        m_pWorld->m_Calendar.m_iCurrentTurn = 1;
    }
    CWorldDescServer& World() { return *m_pWorld; }
    // An object at the centre of a cell.
    servertest::ServerObject* AddAtCell(int kind, int owner, int cx, int cy) {
        auto object = std::make_unique<servertest::ServerObject>(kind, owner, cx * 4.0f + 2.0f, cy * 4.0f + 2.0f);
        auto* raw = object.get();
        return m_pWorld->AttachObject(std::move(object), 0) != 0 ? raw : nullptr;
    }
    // A road through the centres of the cells of one row, chunk ids in order.
    std::vector<int> AddRoad(int row, const std::vector<int>& columns) {
        std::vector<int> ids;
        for (int cx : columns) ids.push_back(m_pWorld->AddRoadChunk(cx * 4.0f + 2.0f, row * 4.0f + 2.0f));
        for (size_t i = 1; i < ids.size(); ++i) {
            m_pWorld->GetRoadChunk(ids[i - 1])->AddLink(ids[i]);
            m_pWorld->GetRoadChunk(ids[i])->AddLink(ids[i - 1]);
        }
        return ids;
    }

    CWorldBuildDesc m_Settings;
    std::unique_ptr<CWorldDescServer> m_pWorld;
};

// Regions placed by hand and joined both ways.
inline void Join(CGenericRegion* a, CGenericRegion* b) {
    a->AddAdjacentRegion(b, (a->m_fX + b->m_fX) / 2.0f, (a->m_fY + b->m_fY) / 2.0f);
    b->AddAdjacentRegion(a, (a->m_fX + b->m_fX) / 2.0f, (a->m_fY + b->m_fY) / 2.0f);
}

}  // namespace qel::test
