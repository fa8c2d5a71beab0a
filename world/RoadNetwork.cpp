// The random world builder's road network: which objects a road joins and
// how the chunks are laid along a path.
#include <deque>
#include <unordered_map>

#include "world/MovementRatePresets.h"
#include "world/RoadChunk.h"
#include "world/WorldBuilder.h"
#include "world/WorldBuilderObjects.h"
#include "world/WorldDesc.h"

namespace {

// Roads longer than this through the network are not followed further.
constexpr float kMaxNetworkDistance = 400.0f;

// Sums the straight legs between consecutive points, so an empty or one-point path gives 0.
float PathLength(const CWorldDesc& world, const std::vector<CLocation>& path) {
    float length = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        length += world.GetDistance(path[i - 1].m_fX, path[i - 1].m_fY, path[i].m_fX, path[i].m_fY);
    return length;
}

}  // namespace

void CWorldBuilder::AddRoad(IWorldPoi* from, IWorldPoi* to, float length) {
    auto road = std::make_unique<CRoad>();
    road->m_pFrom = from;
    road->m_pTo = to;
    road->m_fLength = length;
    m_Roads.push_back(std::move(road));
}

float CWorldBuilder::GetRoadNetworkDistance(IWorldPoi* from, IWorldPoi* to) const {
    return GetRoadNetworkDistanceWithout(from, to, nullptr);
}

// Searches outward from one object and queues an object again whenever a shorter way to it turns
// up, so the result does not depend on the order of the roads. Leaving out one road gives the
// length of the detour around it.
float CWorldBuilder::GetRoadNetworkDistanceWithout(IWorldPoi* from, IWorldPoi* to, const CRoad* without) const {
    std::unordered_map<IWorldPoi*, float> distance;
    std::unordered_map<IWorldPoi*, std::vector<const CRoad*>> touching;
    for (const auto& road : m_Roads) {
        if (road.get() == without) continue;
        touching[road->m_pFrom].push_back(road.get());
        touching[road->m_pTo].push_back(road.get());
    }
    // 1000000 stands for "not reached", and it is also what the caller gets when no route below
    // the distance limit exists.
    auto get = [&](IWorldPoi* poi) {
        auto it = distance.find(poi);
        return it == distance.end() ? 1000000.0f : it->second;
    };
    distance[from] = 0.0f;
    std::deque<IWorldPoi*> queue{from};
    while (!queue.empty()) {
        IWorldPoi* poi = queue.front();
        queue.pop_front();
        const float here = get(poi);
        for (const CRoad* road : touching[poi]) {
            IWorldPoi* other = road->m_pFrom == poi ? road->m_pTo : road->m_pFrom;
            const float via = here + road->m_fLength;
            // A gain of 0.1 or less is ignored, which keeps rounding differences from queueing
            // objects again. Roads of 250 and 200 in a row make 450, over the limit of 400, so the
            // far end stays unreached by that route.
            if (via < get(other) - 0.1f && via < kMaxNetworkDistance) {
                distance[other] = via;
                queue.push_back(other);
            }
        }
    }
    return get(to);
}

// Works in three passes: add roads greedily, drop those that later ones made needless, then lay
// chunks for the rest.
void CWorldBuilder::BuildRoads() {
    if (!m_pWorld) return;
    m_Roads.clear();
    m_pWorld->RebuildGeography();
    std::vector<IWorldPoi*> objects;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        const int kind = poi->GetKind();
        if (kind == enumPoiCity || kind == enumPoiFortification || kind == enumPoiResourceSource) objects.push_back(poi);
    }
    std::vector<int> geos;
    for (IWorldPoi* poi : objects) {
        float x = 0.0f, y = 0.0f;
        poi->GetPosition(x, y);
        geos.push_back(m_pWorld->FindNearestLandGeoId(static_cast<int>(x / 4), static_cast<int>(y / 4), 2, 2));
    }
    const CMovementRates& rates = GetLandMovementRates();
    std::vector<CLocation> path;
    for (size_t p = 0; p < objects.size(); ++p) {
        for (size_t q = 0; q < objects.size(); ++q) {
            // Takes a pair from the lower id's side. Objects with no land geo nearby (0) or on
            // different geos are passed over before the costly path search.
            if (p == q || objects[q]->GetId() < objects[p]->GetId() || geos[p] == 0 || geos[p] != geos[q]) continue;
            float px = 0.0f, py = 0.0f, qx = 0.0f, qy = 0.0f;
            objects[p]->GetPosition(px, py);
            objects[q]->GetPosition(qx, qy);
            if (m_pWorld->GetDistance(px, py, qx, qy) > 200.0f) continue;
            path.clear();
            m_pWorld->FindPath(0, rates, 300.0f, px, py, qx, qy, 1.0f, false, path);
            if (path.empty()) continue;
            const float length = PathLength(*m_pWorld, path);
            // Earlier roads count here, so the order of the objects shapes the network. For a path
            // of 60, an existing route of 130 is over 120 and a road is added; a route of 110 is
            // good enough.
            if (GetRoadNetworkDistance(objects[p], objects[q]) > 2.0f * length) AddRoad(objects[p], objects[q], length);
        }
    }
    // A road of 100 goes when the rest of the network offers a detour of 110, and stays when the
    // detour is 130. Each removal counts at once, so two roads that replace each other are not
    // both dropped. The index stays put after an erase because the next road slides into the slot.
    for (size_t i = 0; i < m_Roads.size();) {
        const CRoad& road = *m_Roads[i];
        if (GetRoadNetworkDistanceWithout(road.m_pFrom, road.m_pTo, &road) < 1.2f * road.m_fLength)
            m_Roads.erase(m_Roads.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (IWorldPoi* poi : objects)
        if (poi->GetKind() == enumPoiCity)
            if (auto* built = dynamic_cast<IBuiltObject*>(poi)) built->UpdateCoastalFlag();
    // Chunks are laid after the pruning, so dropped roads leave none behind.
    for (const auto& road : m_Roads) {
        float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
        road->m_pFrom->GetPosition(x1, y1);
        road->m_pTo->GetPosition(x2, y2);
        LayRoad(static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2));
    }
}

// Finds the path afresh, since a CRoad keeps its ends and length but not its points.
void CWorldBuilder::LayRoad(int x1, int y1, int x2, int y2) {
    std::vector<CLocation> path;
    m_pWorld->FindPath(0, GetLandMovementRates(), 1000000.0f, static_cast<float>(x1), static_cast<float>(y1),
                       static_cast<float>(x2), static_cast<float>(y2), 1.0f, false, path);
    CRoadChunk* previous = nullptr;
    for (const CLocation& point : path) {
        const int id = m_pWorld->AddRoadChunk(point.m_fX, point.m_fY);
        // A point without a chunk is skipped while previous stays, so the next chunk links across
        // the gap.
        if (id == 0) continue;
        CRoadChunk* chunk = m_pWorld->GetRoadChunk(id);
        if (!chunk) continue;
        if (previous) {
            previous->AddLink(id);
            chunk->AddLink(previous->m_iId);
        }
        previous = chunk;
    }
}
