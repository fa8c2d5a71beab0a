#include "world/MapNodeGrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <queue>
#include <unordered_map>

#include <sys/mman.h>

#include "rules/MovementRates.h"
#include "rules/TerrainMultipliers.h"
#include "world/FloatToInt.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/RoadChunk.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescBase.h"

namespace {

constexpr int kRoadSlotsGrowth = 50;

// The largest relative error of one rounded float operation.
constexpr double kFloatRounding = 1.0 / 16777216.0;

// TruncateToInt of a float: in range, a plain conversion gives the same
// without the round trip through double that its checks take.
int TruncateFloat(float value) {
    if (value > -2147483648.0f && value < 2147483648.0f) return static_cast<int>(value);
    return TruncateToInt(value);
}

int CellOf(float units) { return TruncateFloat(units / 4.0f); }

// Nodes a search takes before the flood back from its destination starts:
// at least this many, and this many for each unit of the straight way. A
// pocket the search cannot reach is mostly small and an early flood shows it
// soon, but a search that finds its way pays for every flooded cell: these
// keep both costs low among crowded enemy zones and on maps with coasts.
constexpr int kBackFloodAfter = 256;
constexpr float kBackFloodAfterPerUnit = 2.0f;

// Nodes the proof that a failed search fails whatever its marks may take:
// it is tried once for each search that failed twice the same.
constexpr int kNoWayBudget = 8192;

// Pieces are made once failed searches took a sixteenth of the grid's cells
// in nodes by a kind of mover; a few megabytes of them are kept. A destination area wider than
// the reach, or one in more pieces than these, is not looked at.
constexpr int64_t kPiecesAfterShare = 16;
constexpr size_t kPiecesKeptBytes = size_t{16} << 20;
constexpr int kPiecesMaxReach = 64;
constexpr int kPiecesEnds = 64;

// A cell's eight neighbours, in the order a search takes them.
constexpr int kSteps[8][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// Memory of node arrays. A grid of a large world spans megabytes that are all
// written when it is built, and a load frees a game's grids and builds the
// same ones again at once (the server world's, each human player's server
// record's, the local player's). Fresh memory costs a page fault and a
// cleared page each 4 KB, so arrays let go are kept, up to a bound, for the
// next grid of the same size; new large ones are asked for in huge pages,
// where the system gives them on request.
class CNodeMemory {
public:
    static CNodeMemory& Get() {
        static CNodeMemory* memory = new CNodeMemory;  // never freed: grids of static objects go after it
        return *memory;
    }

    void* Take(size_t bytes) {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (size_t i = 0; i < m_Kept.size(); ++i) {
                if (m_Kept[i].first != bytes) continue;
                void* memory = m_Kept[i].second;
                m_Kept.erase(m_Kept.begin() + static_cast<std::ptrdiff_t>(i));
                m_nKeptBytes -= bytes;
                return memory;
            }
        }
        if (bytes < kHugePage) return std::aligned_alloc(alignof(CTerrainNode), bytes);
        void* memory = std::aligned_alloc(kHugePage, Rounded(bytes));
        if (memory) (void)::madvise(memory, Rounded(bytes), MADV_HUGEPAGE);
        return memory;
    }

    void Give(void* memory, size_t bytes) {
        if (bytes >= kHugePage) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            if (m_nKeptBytes + bytes <= kMaxKeptBytes) {
                m_Kept.emplace_back(bytes, memory);
                m_nKeptBytes += bytes;
                return;
            }
        }
        std::free(memory);
    }

private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;
    static size_t Rounded(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

    std::mutex m_Mutex;                            // guards the kept arrays
    std::vector<std::pair<size_t, void*>> m_Kept;  // byte size and memory of arrays let go
    size_t m_nKeptBytes = 0;                       // their sum
};

}  // namespace

int NodeClassOfTerrainCode(int code) {
    switch (code) {
        case 0: return enumNodeUnknown;
        case 1:
        case 2: return enumNodeWater;
        case kTerrainCodeCity: return enumNodeCity;
        case kTerrainCodeImpassable: return enumNodeImpassable;
        default: return enumNodeLand;
    }
}

// A grid's serial tells the threads' search states a grid of its own, new
// whenever the grid is rebuilt (perhaps at the same address).
std::atomic<uint64_t> g_uNextGridSerial{1};

bool CMapNode::CanShipEnter(int player) const {
    CWorldDescBase* world = m_pGrid ? m_pGrid->GetWorld() : nullptr;
    if (!world) return false;
    int owner = 0;
    if (!world->GetCityOwnerForGrid(m_uCityId, player, owner)) return false;
    if (player == 0) return true;
    if (owner == 0) return false;
    if (owner == player) return true;
    return world->GetRelation(owner, player) > 2;
}

void STerrainNodesDeleter::operator()(CTerrainNode* nodes) const {
    for (size_t i = 0; i < m_nCount; ++i) nodes[i].~CTerrainNode();
    CNodeMemory::Get().Give(nodes, m_nCount * sizeof(CTerrainNode));
}

CMapNodeGrid::CMapNodeGrid() : m_RoadNodes(kRoadSlotsGrowth, nullptr), m_uSerial(g_uNextGridSerial++) {}

CMapNodeGrid::~CMapNodeGrid() { Clear(); }

bool CMapNodeGrid::Build(CWorldDescBase* world, const CWorldBuildDesc* settings) {
    Clear();
    MarkChanged();
    m_pWorld = world;
    m_pSettings = settings;
    if (!settings) return false;
    const int width = settings->m_iCellsX;
    const int height = settings->m_iCellsY;
    if (width <= 0 || height <= 0) return false;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* nodes = static_cast<CTerrainNode*>(CNodeMemory::Get().Take(count * sizeof(CTerrainNode)));
    if (!nodes) return false;
    for (size_t i = 0; i < count; ++i) new (nodes + i) CTerrainNode();
    m_pNodes = std::unique_ptr<CTerrainNode[], STerrainNodesDeleter>(nodes, STerrainNodesDeleter{count});
    m_iWidth = width;
    m_iHeight = height;
    m_bWrapX = settings->m_bWrapX;
    m_bWrapY = settings->m_bWrapY;
    m_RoadsAround.assign(count, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            CTerrainNode& node = m_pNodes[static_cast<size_t>(y) * width + x];
            node.m_pGrid = this;
            node.m_fX = static_cast<float>(x * 4 + 2);
            node.m_fY = static_cast<float>(y * 4 + 2);
            node.m_iCellX = static_cast<int16_t>(x);
            node.m_iCellY = static_cast<int16_t>(y);
            node.m_iSlot = y * width + x;
        }
    }
    return true;
}

void CMapNodeGrid::Clear() {
    MarkChanged();
    ClearRoadNodes();
    // The nodes are remade or gone: the threads' marks on them are let go.
    m_uSerial = g_uNextGridSerial++;
    m_pNodes.reset();
    m_pRegistered.reset();
    m_RoadsAround.clear();
    m_iWidth = 0;
    m_iHeight = 0;
}

void CMapNodeGrid::ClearRoadNodes() {
    MarkChanged();
    std::fill(m_RoadNodes.begin(), m_RoadNodes.end(), nullptr);
}

CTerrainNode* CMapNodeGrid::GetNode(int x, int y) const {
    if (!m_pNodes) return nullptr;
    if (x < 0 || x >= m_iWidth) {
        if (!m_bWrapX) return nullptr;
        x = ((x % m_iWidth) + m_iWidth) % m_iWidth;
    }
    if (y < 0 || y >= m_iHeight) {
        if (!m_bWrapY) return nullptr;
        y = ((y % m_iHeight) + m_iHeight) % m_iHeight;
    }
    return &m_pNodes[static_cast<size_t>(y) * m_iWidth + x];
}

CRoadNode* CMapNodeGrid::GetRoadNode(int index) const {
    if (index < 0 || index >= static_cast<int>(m_RoadNodes.size())) return nullptr;
    return m_RoadNodes[index];
}

void CMapNodeGrid::AddRoadNode(CRoadChunk* chunk) {
    if (!chunk || chunk->m_iId < 0) return;
    CTerrainNode* cell = GetNode(CellOf(chunk->m_Location.m_fX), CellOf(chunk->m_Location.m_fY));
    if (!cell) return;
    MarkChanged();
    auto road = std::make_unique<CRoadNode>();
    road->m_pGrid = this;
    road->m_pChunk = chunk;
    road->m_fX = chunk->m_Location.m_fX;
    road->m_fY = chunk->m_Location.m_fY;
    road->m_iCellX = cell->m_iCellX;
    road->m_iCellY = cell->m_iCellY;
    road->m_uGeoId = static_cast<uint16_t>(chunk->m_iRoadGeoId);
    road->m_iNodeClass = enumNodeLand;
    road->m_uTerrainCode = kTerrainCodeRoad;
    road->m_iSlot = m_iWidth * m_iHeight + chunk->m_iId;
    if (chunk->m_iId >= static_cast<int>(m_RoadNodes.size())) {
        const size_t size = std::max(m_RoadNodes.size() + kRoadSlotsGrowth, static_cast<size_t>(chunk->m_iId) + 1);
        m_RoadNodes.resize(size, nullptr);
    }
    m_RoadNodes[chunk->m_iId] = road.get();
    cell->m_RoadNodes.push_back(std::move(road));
    CountRoadsAround(*cell, 1);
}

void CMapNodeGrid::CountRoadsAround(const CTerrainNode& cell, int change) {
    const auto index = static_cast<size_t>(&cell - m_pNodes.get());
    const int x = static_cast<int>(index % static_cast<size_t>(m_iWidth));
    const int y = static_cast<int>(index / static_cast<size_t>(m_iWidth));
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j)
            if (const CTerrainNode* node = GetNode(x + i, y + j))
                m_RoadsAround[static_cast<size_t>(node - m_pNodes.get())] += static_cast<uint32_t>(change);
}

void CMapNodeGrid::RemoveRoadNode(CRoadChunk* chunk) {
    if (!chunk) return;
    MarkChanged();
    if (chunk->m_iId >= 0 && chunk->m_iId < static_cast<int>(m_RoadNodes.size())) m_RoadNodes[chunk->m_iId] = nullptr;
    CTerrainNode* cell = GetNode(CellOf(chunk->m_Location.m_fX), CellOf(chunk->m_Location.m_fY));
    if (!cell) return;
    auto& roads = cell->m_RoadNodes;
    const auto kept =
        std::remove_if(roads.begin(), roads.end(), [chunk](const auto& r) { return r->m_pChunk == chunk; });
    for (auto it = kept; it != roads.end(); ++it) CountRoadsAround(*cell, -1);
    roads.erase(kept, roads.end());
}

struct CMapNodeGrid::SRegistered {
    std::unordered_map<int32_t, std::vector<CMapLinePoint*>> m_LinePoints;  // by cell slot
    std::unordered_map<int32_t, std::vector<CMapLabel*>> m_Labels;          // by cell slot
};

CMapNodeGrid::SRegistered& CMapNodeGrid::Registered() {
    if (!m_pRegistered) m_pRegistered = std::make_unique<SRegistered>();
    return *m_pRegistered;
}

void CMapNodeGrid::AddMapLinePoint(CMapLinePoint* point) {
    if (!point || !m_pWorld || !m_pWorld->IsServerWorld()) return;
    if (CTerrainNode* node = GetNode(point->m_iX / 4, point->m_iY / 4))
        Registered().m_LinePoints[node->m_iSlot].push_back(point);
}

void CMapNodeGrid::RemoveMapLinePoint(CMapLinePoint* point) {
    if (!point || !m_pWorld || !m_pWorld->IsServerWorld() || !m_pRegistered) return;
    if (CTerrainNode* node = GetNode(point->m_iX / 4, point->m_iY / 4)) {
        auto found = m_pRegistered->m_LinePoints.find(node->m_iSlot);
        if (found == m_pRegistered->m_LinePoints.end()) return;
        auto& list = found->second;
        list.erase(std::remove(list.begin(), list.end(), point), list.end());
        if (list.empty()) m_pRegistered->m_LinePoints.erase(found);
    }
}

void CMapNodeGrid::AddMapLabel(CMapLabel* label) {
    if (!label) return;
    if (CTerrainNode* node = GetNode(CellOf(label->m_Location.m_fX), CellOf(label->m_Location.m_fY)))
        Registered().m_Labels[node->m_iSlot].push_back(label);
}

void CMapNodeGrid::RemoveMapLabel(CMapLabel* label) {
    if (!label || !m_pRegistered) return;
    auto& labels = m_pRegistered->m_Labels;
    auto unlink = [label, &labels](auto found) {
        auto it = std::find(found->second.begin(), found->second.end(), label);
        if (it == found->second.end()) return false;
        found->second.erase(it);
        if (found->second.empty()) labels.erase(found);
        return true;
    };
    // At the cell of its place, or wherever it was when it moved since.
    if (const CTerrainNode* node = GetNode(CellOf(label->m_Location.m_fX), CellOf(label->m_Location.m_fY)))
        if (auto found = labels.find(node->m_iSlot); found != labels.end() && unlink(found)) return;
    for (auto found = labels.begin(); found != labels.end(); ++found)
        if (unlink(found)) return;
}

CPathSearchState& CMapNodeGrid::GetSearchState() const {
    // One state per thread serves every grid it searches (each human
    // player's world has a grid of its own): a thread fills in the pages of
    // one state rather than one for each grid.
    thread_local std::unique_ptr<CPathSearchState> own;
    if (!own) own = std::make_unique<CPathSearchState>();
    CPathSearchState& state = *own;
    // Marks made on another grid, or on this one before it was rebuilt, lie
    // on other nodes: a grid coming to the state moves it past their keys.
    if (state.m_uGridSerial != m_uSerial) {
        state.m_uGridSerial = m_uSerial;
        NextSearchKey(state);
        state.m_iLazyKey = 0;
    }
    // Road nodes added since the last search need their entries.
    const size_t slots = static_cast<size_t>(m_iWidth) * static_cast<size_t>(m_iHeight) + m_RoadNodes.size();
    if (state.m_uSlots < slots) state.Reserve(slots);
    return state;
}

namespace {

// Zeroed memory for n entries holding the first old ones of from (freed).
// Fresh zeroed pages from the system are not backed until written, so a
// thread pays only for the parts of the map its searches reach.
template <class T>
T* GrowZeroed(T* from, size_t old, size_t n) {
    T* to = static_cast<T*>(std::calloc(n, sizeof(T)));
    if (!to) throw std::bad_alloc();
    if (from) std::memcpy(to, from, old * sizeof(T));
    std::free(from);
    return to;
}

}  // namespace

namespace {
CBucketQueue::SEntry g_SeveralEntries{};
}  // namespace

CBucketQueue::SEntry* const CPathSearchState::kSeveralEntries = &g_SeveralEntries;

CPathSearchState::~CPathSearchState() {
    std::free(m_pMarks);
    std::free(m_pCosts);
    std::free(m_pQueued);
}

void CPathSearchState::Reserve(size_t slots) {
    if (slots <= m_uSlots) return;
    // Road nodes come a few at a time: room for more at once.
    const size_t n = std::max(slots, m_uSlots + m_uSlots / 16);
    m_pMarks = GrowZeroed(m_pMarks, m_uSlots, n);
    m_pCosts = GrowZeroed(m_pCosts, m_uSlots, n);
    m_pQueued = GrowZeroed(m_pQueued, m_uSlots, n);
    m_uSlots = n;
}

void CPathSearchState::Restart() {
    if (m_pMarks) std::memset(m_pMarks, 0, m_uSlots * sizeof(uint32_t));
    // Keys come round again: no old flood tag may pass for a new one.
    if (m_pCosts) std::memset(m_pCosts, 0, m_uSlots * sizeof(SCosts));
    m_iKey = 0;
    m_iLazyKey = 0;
}

int CMapNodeGrid::GetSearchKey() const {
    CPathSearchState& state = GetSearchState();
    if (state.m_iKey >= CPathSearchState::kMaxKey) state.Restart();
    return state.m_iKey;
}

void CMapNodeGrid::ForgoSearch(int key) const {
    CPathSearchState& state = GetSearchState();
    if (state.m_iKey + 1 == key) state.m_iKey = key;
}

int CMapNodeGrid::NextSearchKey(CPathSearchState& state) {
    if (state.m_iKey >= CPathSearchState::kMaxKey) state.Restart();
    return ++state.m_iKey;
}

CMapNode* CMapNodeGrid::NodeOfSlot(int32_t slot) const {
    if (slot < 0) return nullptr;
    const int cells = m_iWidth * m_iHeight;
    if (slot < cells) return &m_pNodes[static_cast<size_t>(slot)];
    return GetRoadNode(slot - cells);
}

bool CMapNodeGrid::IsOpenTo(const CPathSearchState& state, const CMapNode& node, int moverKind) const {
    switch (node.m_iNodeClass) {
        case enumNodeUnknown: return true;
        case enumNodeLand: return moverKind == enumMoverLand;
        case enumNodeWater: return moverKind == enumMoverSea;
        case enumNodeCity:
            return moverKind == enumMoverLand || (moverKind == enumMoverSea && node.CanShipEnter(state.m_iPlayer));
        default: return false;
    }
}

float CMapNodeGrid::ComputeCostFactor(const CMapNode& node, const CMovementRates& rates) {
    if (node.m_uTerrainCode == kTerrainCodeImpassable) return 0.0f;
    const float p = rates.GetRate(node.m_uTerrainCode) * rates.GetRateFactor();
    return p > 0.0f ? 1.0f / p : 0.0f;
}

float CMapNodeGrid::Distance(float x1, float y1, float x2, float y2) const {
    return m_pSettings->GetDistance(x1, y1, x2, y2);
}

void CMapNodeGrid::Delta(float x1, float y1, float x2, float y2, float& dx, float& dy) const {
    m_pSettings->GetDelta(x1, y1, x2, y2, dx, dy);
}

void CMapNodeGrid::Wrap(CLocation& point) const { m_pSettings->WrapPoint(point.m_fX, point.m_fY); }

void CMapNodeGrid::FindPath(CWorldDescBase* world, int player, const CMovementRates& rates, float maxCost, float x0,
                            float y0, float x1, float y1, float range, bool restricted, std::vector<CLocation>& out) {
    (void)world;  // the grid answers for the world it was built for
    CPathSearchState& state = GetSearchState();
    state.m_iPlayer = player;
    state.m_bRestricted = restricted;
    if (!m_pSettings) return;
    const int kind = rates.GetMovementKind();
    if (kind == enumMoverAir) {
        const float d = Distance(x0, y0, x1, y1);
        float dx = 0.0f;
        float dy = 0.0f;
        Delta(x0, y0, x1, y1, dx, dy);
        const int n = 2 + TruncateToInt(d / 4.0f);
        if (n < 2 || n > 1000000) return;
        for (int i = 0; i < n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n - 1);
            out.emplace_back(x0 - t * dx, y0 - t * dy);
        }
        return;
    }
    if (kind != enumMoverLand && kind != enumMoverSea) return;
    if (!m_pNodes || rates.GetMaxRate() <= 0.0f) return;
    const int key = NextSearchKey(state);
    const int cx = CellOf(x1);
    const int cy = CellOf(y1);
    // A search that failed before with the same grid, rates, points and
    // limit, and was then shown to fail whatever the marks, fails again.
    CPathSearchState::SNoWayKey noWay{};
    noWay.gridSerial = m_uSerial;
    noWay.gridChanges = m_iChangeCount;
    noWay.kind = kind;
    noWay.rateFactor = rates.GetRateFactor();
    static_assert(std::size(noWay.rates) == CTerrainMultipliers::kCount, "every rate a cost reads");
    for (int i = 0; i < CTerrainMultipliers::kCount; ++i) noWay.rates[i] = rates.GetRate(i);
    noWay.x0 = x0;
    noWay.y0 = y0;
    noWay.x1 = x1;
    noWay.y1 = y1;
    noWay.range = range;
    noWay.maxCost = maxCost;
    CPathSearchState::SNoWayRecord* failed = state.FindNoWay(noWay);
    if (failed && failed->verdict == CPathSearchState::ENoWay::Shown) {
        ++state.m_nNoWayAnswers;
        return;
    }
    const uint32_t codes = EnterableCodes(rates);
    const std::shared_ptr<const SPieces> pieces = FindPieces(kind, codes);
    if (pieces && InOtherPieces(*pieces, x0, y0, cx, cy, range)) {
        ++state.m_nNoWayAnswers;
        return;
    }
    if (!SeedStartNodes(state, rates, x0, y0, key, cx, cy)) return;
    bool reachable = false;
    if (!MarkDestinationArea(state, rates, key, cx, cy, range, reachable) || !reachable) return;
    const int64_t popsBefore = state.m_nPops;
    CMapNode* result = SolvePath(state, rates, maxCost, key, cx, cy, range);
    if (!result) {
        if (!pieces && NoteFailedSearch(kind, codes, state.m_nPops - popsBefore)) MakePieces(kind, codes);
        // Shown on the second failure: most searches that fail are not asked again.
        if (!failed) {
            state.NoteFailure(noWay);
        } else if (failed->verdict == CPathSearchState::ENoWay::FailedOnce) {
            const bool shown = ShowsNoWay(rates, maxCost, x0, y0, cx, cy, range, kNoWayBudget);
            failed->verdict = shown ? CPathSearchState::ENoWay::Shown : CPathSearchState::ENoWay::NotShown;
        }
        return;
    }

    std::vector<CMapNode*> chain;
    for (CMapNode* node = result; node; node = NodeOfSlot(state.m_pCosts[node->m_iSlot].parent)) chain.push_back(node);
    std::vector<CLocation> points;
    std::vector<bool> fixed;
    points.reserve(chain.size() + 1);
    points.emplace_back(x0, y0);
    fixed.push_back(true);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        points.emplace_back((*it)->m_fX, (*it)->m_fY);
        fixed.push_back((*it)->IsRoadNode());
    }
    SmoothPath(state, rates, points, fixed);
    for (CLocation& point : points) {
        Wrap(point);
        out.push_back(point);
    }
}

CPathSearchState::SNoWayRecord* CPathSearchState::FindNoWay(const SNoWayKey& key) {
    const size_t filled = std::min(m_uNoWayCount, kNoWayRecords);
    for (size_t i = 0; i < filled; ++i)
        if (std::memcmp(&m_NoWay[i].key, &key, sizeof(SNoWayKey)) == 0) return &m_NoWay[i];
    return nullptr;
}

void CPathSearchState::NoteFailure(const SNoWayKey& key) {
    m_NoWay[m_uNoWayCount % kNoWayRecords] = {key, ENoWay::FailedOnce};
    ++m_uNoWayCount;
    if (m_uNoWayCount == 2 * kNoWayRecords) m_uNoWayCount = kNoWayRecords;
}

uint32_t CMapNodeGrid::EnterableCodes(const CMovementRates& rates) {
    uint32_t codes = 0;
    for (int code = 0; code < CTerrainMultipliers::kCount; ++code)
        if (rates.GetRate(code) * rates.GetRateFactor() > 0.0f) codes |= 1u << code;
    return codes;
}

namespace {

// Whether a search of the kind may enter the node, whatever player it runs
// for (every city open to ships), when its terrain code's rate allows.
bool MayEnterClass(const CMapNode& node, int kind) {
    switch (node.m_iNodeClass) {
        case enumNodeUnknown: return true;
        case enumNodeLand: return kind == enumMoverLand;
        case enumNodeWater: return kind == enumMoverSea;
        case enumNodeCity: return kind == enumMoverLand || kind == enumMoverSea;
        default: return false;
    }
}

// The cost factor is not 0: the code is below 12 and its rate above 0.
bool HasCost(const CMapNode& node, uint32_t codes) {
    return node.m_uTerrainCode < CTerrainMultipliers::kCount && (codes >> node.m_uTerrainCode & 1u) != 0;
}

}  // namespace

std::shared_ptr<const CMapNodeGrid::SPieces> CMapNodeGrid::FindPieces(int kind, uint32_t codes) const {
    std::lock_guard<std::mutex> lock(m_PiecesMutex);
    for (const auto& pieces : m_Pieces)
        if (pieces->serial == m_uSerial && pieces->changes == m_iChangeCount && pieces->kind == kind &&
            pieces->codes == codes)
            return pieces;
    return nullptr;
}

bool CMapNodeGrid::NoteFailedSearch(int kind, uint32_t codes, int64_t pops) const {
    std::lock_guard<std::mutex> lock(m_PiecesMutex);
    if (m_iFailedPopsChanges != m_iChangeCount) {
        m_iFailedPopsChanges = m_iChangeCount;
        m_FailedPops.clear();
    }
    auto it = std::find_if(m_FailedPops.begin(), m_FailedPops.end(),
                           [&](const SFailedPops& f) { return f.kind == kind && f.codes == codes; });
    if (it == m_FailedPops.end()) it = m_FailedPops.insert(m_FailedPops.end(), {kind, codes, 0});
    it->pops += pops;
    // The pieces cost a pass over the grid: made once failed searches took a
    // fair share of that.
    if (it->pops * kPiecesAfterShare < static_cast<int64_t>(m_iWidth) * m_iHeight) return false;
    it->pops = 0;
    return true;
}

std::shared_ptr<const CMapNodeGrid::SPieces> CMapNodeGrid::MakePieces(int kind, uint32_t codes) const {
    auto pieces = std::make_shared<SPieces>();
    pieces->serial = m_uSerial;
    pieces->changes = m_iChangeCount;
    pieces->kind = kind;
    pieces->codes = codes;
    const int32_t cells = m_iWidth * m_iHeight;
    const auto slots = static_cast<size_t>(cells) + m_RoadNodes.size();
    std::vector<int32_t>& up = pieces->piece;
    up.resize(slots);
    for (size_t i = 0; i < slots; ++i) up[i] = static_cast<int32_t>(i);
    auto root = [&up](int32_t a) {
        while (up[static_cast<size_t>(a)] != a) {
            up[static_cast<size_t>(a)] = up[static_cast<size_t>(up[static_cast<size_t>(a)])];
            a = up[static_cast<size_t>(a)];
        }
        return a;
    };
    auto join = [&](int32_t a, int32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) up[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    };
    auto enters = [&](const CMapNode& node) { return HasCost(node, codes) && (node.IsRoadNode() || MayEnterClass(node, kind)); };
    // Every step a search may take, from a node it may take (one it may enter
    // or start from: a road node of a cell it may enter), as in SolvePath.
    auto steps = [&](const CMapNode& h) {
        const int32_t from = h.m_iSlot;
        if (kind == enumMoverLand) {
            if (!h.IsRoadNode()) {
                for (const auto& road : static_cast<const CTerrainNode&>(h).m_RoadNodes)
                    if (enters(*road)) join(from, road->m_iSlot);
            } else {
                for (int link : static_cast<const CRoadNode&>(h).m_pChunk->m_Links)
                    if (const CRoadNode* road = GetRoadNode(link); road && enters(*road)) join(from, road->m_iSlot);
            }
        }
        for (const auto& k : kSteps) {
            int x = h.m_iCellX + k[0];
            int y = h.m_iCellY + k[1];
            if (x < 0 || x >= m_iWidth) x = std::clamp(m_bWrapX ? (x + m_iWidth) % m_iWidth : x, 0, m_iWidth - 1);
            if (y < 0 || y >= m_iHeight) y = std::clamp(m_bWrapY ? (y + m_iHeight) % m_iHeight : y, 0, m_iHeight - 1);
            const CTerrainNode& j = m_pNodes[static_cast<size_t>(y) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(x)];
            if (enters(j)) join(from, j.m_iSlot);
        }
    };
    for (int32_t i = 0; i < cells; ++i) {
        const CTerrainNode& cell = m_pNodes[static_cast<size_t>(i)];
        const bool open = enters(cell);
        if (open) steps(cell);
        for (const auto& road : cell.m_RoadNodes)
            if (open || enters(*road)) steps(*road);
    }
    for (size_t i = 0; i < slots; ++i) up[i] = root(static_cast<int32_t>(i));
    std::lock_guard<std::mutex> lock(m_PiecesMutex);
    // Pieces of a grid as it stood before are let go; the oldest go past a few megabytes.
    std::erase_if(m_Pieces, [&](const auto& p) { return p->serial != m_uSerial || p->changes != m_iChangeCount; });
    while (!m_Pieces.empty() && (m_Pieces.size() + 1) * slots * sizeof(int32_t) > kPiecesKeptBytes)
        m_Pieces.erase(m_Pieces.begin());
    m_Pieces.push_back(pieces);
    return pieces;
}

bool CMapNodeGrid::InOtherPieces(const SPieces& pieces, float x0, float y0, int cx, int cy, float range) const {
    if (TruncateToInt(range / 4.0f + 1.0f) > kPiecesMaxReach) return false;
    auto pieceOf = [&](const CMapNode& node) {
        const auto slot = static_cast<size_t>(node.m_iSlot);
        return slot < pieces.piece.size() ? pieces.piece[slot] : -1;
    };
    // The destination cells' pieces (mostly one), then every possible start
    // against them: most searches have their start in one of them at once.
    int32_t ends[kPiecesEnds];
    int count = 0;
    auto isEnd = [&](int32_t piece) { return std::find(ends, ends + count, piece) != ends + count; };
    const bool known = ForEachDestinationCell(cx, cy, range, [&](const CMapNode& node) {
        const int32_t piece = pieceOf(node);
        if (piece < 0 || (!isEnd(piece) && count == kPiecesEnds)) return false;
        if (!isEnd(piece)) ends[count++] = piece;
        return true;
    });
    return known && ForEachPossibleStart(x0, y0, [&](const CMapNode& node) {
        const int32_t piece = pieceOf(node);
        return piece >= 0 && !isEnd(piece);
    });
}

bool CMapNodeGrid::ShowsNoWay(const CMovementRates& rates, float maxCost, float x0, float y0, int cx, int cy,
                              float range, int budget) const {
    const int kind = rates.GetMovementKind();
    const float dxp = static_cast<float>(cx * 4 + 2);
    const float dyp = static_cast<float>(cy * 4 + 2);
    const float w = 1.0f / rates.GetMaxRate();
    auto mayEnter = [kind](const CMapNode& node) { return MayEnterClass(node, kind); };
    // The search's own estimate, to the bit; the costs are summed in double,
    // and a node counts as within the limit with room for the search's float
    // sums (far above their rounding over any way it can take).
    auto estimate = [&](const CMapNode& node) {
        return (Distance(node.m_fX, node.m_fY, dxp, dyp) - range - 6.0f) * w;
    };
    auto within = [maxCost](double g, float h) {
        const double limit = static_cast<double>(maxCost);
        return g + h <= limit + 1.0e-3 * (std::fabs(g) + std::fabs(h) + std::fabs(limit)) + 1.0e-4;
    };
    // The destination cells, as the search marks them.
    std::vector<int32_t> destinations;
    if (!ForEachDestinationCell(cx, cy, range, [&](const CMapNode& node) {
            if (mayEnter(node)) destinations.push_back(node.m_iSlot);
            return true;
        }))
        return false;
    std::sort(destinations.begin(), destinations.end());

    using SOpen = std::pair<double, int32_t>;
    std::priority_queue<SOpen, std::vector<SOpen>, std::greater<>> open;
    std::unordered_map<int32_t, double> best;
    auto reached = [&](int32_t slot, double g) {
        auto [it, fresh] = best.try_emplace(slot, g);
        if (!fresh && !(g < it->second)) return;
        it->second = g;
        open.emplace(g, slot);
    };
    // Every node the search may start from, whoever it runs for, at the cost
    // it starts with: the cells it may enter within three of the start's, and
    // every road node in those cells.
    ForEachPossibleStart(x0, y0, [&](const CMapNode& node) {
        const float factor = ComputeCostFactor(node, rates);
        if (node.IsRoadNode() || (mayEnter(node) && factor != 0.0f))
            reached(node.m_iSlot, Distance(x0, y0, node.m_fX, node.m_fY) * factor);
        return true;
    });
    const int32_t cells = m_iWidth * m_iHeight;
    while (!open.empty()) {
        const double g = open.top().first;
        const int32_t slot = open.top().second;
        open.pop();
        if (g > best[slot]) continue;
        if (--budget < 0) return false;
        CMapNode* h = NodeOfSlot(slot);
        // The search takes no node past the limit, nor goes on from one.
        if (!h || !within(g, estimate(*h))) continue;
        if (std::binary_search(destinations.begin(), destinations.end(), slot)) return false;
        const double hFactor = ComputeCostFactor(*h, rates);
        auto step = [&](const CMapNode& j, float s) {
            const float factor = ComputeCostFactor(j, rates);
            if (factor != 0.0f) reached(j.m_iSlot, g + (factor + hFactor) / 2.0 * s);
        };
        const bool fromCell = slot < cells;
        if (kind == enumMoverLand) {
            if (fromCell) {
                for (const auto& road : static_cast<CTerrainNode*>(h)->m_RoadNodes)
                    step(*road, Distance(h->m_fX, h->m_fY, road->m_fX, road->m_fY));
            } else {
                for (int link : static_cast<CRoadNode*>(h)->m_pChunk->m_Links)
                    if (const CRoadNode* road = GetRoadNode(link))
                        step(*road, Distance(h->m_fX, h->m_fY, road->m_fX, road->m_fY));
            }
        }
        for (const auto& k : kSteps) {
            // Off the grid a step wraps round or is held at the edge, as in the search.
            int x = h->m_iCellX + k[0];
            int y = h->m_iCellY + k[1];
            if (x < 0 || x >= m_iWidth) x = std::clamp(m_bWrapX ? (x + m_iWidth) % m_iWidth : x, 0, m_iWidth - 1);
            if (y < 0 || y >= m_iHeight) y = std::clamp(m_bWrapY ? (y + m_iHeight) % m_iHeight : y, 0, m_iHeight - 1);
            const CTerrainNode& j = m_pNodes[static_cast<size_t>(y) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(x)];
            if (mayEnter(j)) step(j, Distance(h->m_fX, h->m_fY, j.m_fX, j.m_fY));
        }
    }
    return true;
}

void CMapNodeGrid::InsertByCost(CPathSearchState& state, CMapNode* node) {
    std::vector<CMapNode*>& list = state.m_StartList;
    auto estimate = [&state](const CMapNode& n) {
        const CPathSearchState::SCosts& costs = state.m_pCosts[n.m_iSlot];
        return costs.g + costs.h;
    };
    const float f = estimate(*node);
    auto it = list.end();
    while (it != list.begin() && estimate(**(it - 1)) > f) --it;
    list.insert(it, node);
}

bool CMapNodeGrid::SeedStartNodes(CPathSearchState& state, const CMovementRates& rates, float x0, float y0, int key,
                                  int cx, int cy) {
    state.m_StartList.clear();
    const int kind = rates.GetMovementKind();
    const bool usesRoads = rates.GetRate(kTerrainCodeRoad) * rates.GetRateFactor() > 0.0f;
    const float w = 1.0f / rates.GetMaxRate();
    const int sx = CellOf(x0);
    const int sy = CellOf(y0);

    auto seedRoadNodes = [&](CTerrainNode& cell, float estimate) {
        for (auto& road : cell.m_RoadNodes) {
            CPathSearchState::SCosts& costs = state.m_pCosts[road->m_iSlot];
            costs.costFactor = ComputeCostFactor(*road, rates);
            costs.g = Distance(x0, y0, road->m_fX, road->m_fY) * costs.costFactor;
            state.Mark(*road, key, CPathSearchState::kSeen);
            costs.parent = -1;
            costs.h = estimate;
            InsertByCost(state, road.get());
        }
    };
    auto seedCell = [&](int x, int y) {
        CTerrainNode* cell = GetNode(x, y);
        if (!cell) return;
        const bool open = IsOpenTo(state, *cell, kind);
        const bool nearRoad = !open && usesRoads && IsRoadNear(x, y);
        const float dxc = static_cast<float>(x - cx);
        const float dyc = static_cast<float>(y - cy);
        const float estimate = w * 4.0f * std::sqrt(dxc * dxc + dyc * dyc);
        bool seeded = false;
        if (open) {
            const float factor = ComputeCostFactor(*cell, rates);
            if (factor != 0.0f) {
                CPathSearchState::SCosts& costs = state.m_pCosts[cell->m_iSlot];
                costs.costFactor = factor;
                costs.g = Distance(x0, y0, cell->m_fX, cell->m_fY) * factor;
                state.Mark(*cell, key, CPathSearchState::kSeen);
                costs.parent = -1;
                costs.h = estimate;
                InsertByCost(state, cell);
                seeded = true;
            }
        }
        if (seeded || nearRoad) seedRoadNodes(*cell, estimate);
    };

    // Ring 1: the cells a 4 x 4-unit square centred on the start touches.
    for (int x = CellOf(x0 - 2.0f); x <= CellOf(x0 + 2.0f); ++x)
        for (int y = CellOf(y0 - 2.0f); y <= CellOf(y0 + 2.0f); ++y) seedCell(x, y);
    if (!state.m_StartList.empty()) return true;
    for (int r = 1; r <= 3; ++r) {
        for (int x = sx - r; x <= sx + r; ++x) {
            for (int y = sy - r; y <= sy + r; ++y) {
                if (r == 3 && std::abs(x - sx) == 3 && std::abs(y - sy) == 3) continue;
                seedCell(x, y);
            }
        }
        if (!state.m_StartList.empty()) return true;
    }
    return false;
}

template <class Visit>
bool CMapNodeGrid::ForEachDestinationCell(int cx, int cy, float range, Visit visit) const {
    const int r = TruncateToInt(range / 4.0f + 1.0f);
    if (r < 0 || r > 2000) return false;
    const double reach = static_cast<double>(range) + static_cast<double>(0.1f);
    for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
            const float root = static_cast<float>(std::sqrt(static_cast<double>(i * i + j * j)));
            if (!(reach > 4.0 * static_cast<double>(root))) continue;
            if (CTerrainNode* node = GetNode(cx + i, cy + j))
                if (!visit(*node)) return false;
        }
    return true;
}

template <class Visit>
bool CMapNodeGrid::ForEachPossibleStart(float x0, float y0, Visit visit) const {
    const int sx = CellOf(x0);
    const int sy = CellOf(y0);
    for (int x = sx - 3; x <= sx + 3; ++x)
        for (int y = sy - 3; y <= sy + 3; ++y) {
            const CTerrainNode* cell = GetNode(x, y);
            if (!cell) continue;
            if (!visit(*cell)) return false;
            for (const auto& road : cell->m_RoadNodes)
                if (!visit(*road)) return false;
        }
    return true;
}

bool CMapNodeGrid::MarkDestinationArea(CPathSearchState& state, const CMovementRates& rates, int key, int cx, int cy,
                                       float range, bool& reachable) {
    const int kind = rates.GetMovementKind();
    reachable = false;
    const int r = TruncateToInt(range / 4.0f + 1.0f);
    if (r < 0 || r > 2000) return false;
    bool marked = false;
    // The flood back starts from the destination cells the search could
    // enter; one that is a start already ends the search at once.
    state.m_BackFlood.clear();
    state.m_bBackFlood = true;
    const int32_t tag = CPathSearchState::BackFloodTag(key);
    // Only the destination cell itself lies within reach.
    const bool lone = static_cast<double>(range) + static_cast<double>(0.1f) <= 4.0;
    ForEachDestinationCell(cx, cy, range, [&](CTerrainNode& cell) {
        CTerrainNode* node = &cell;
        if (!IsOpenTo(state, *node, kind)) return true;
        state.Mark(*node, key, CPathSearchState::kDestination);
        marked = true;
        // The search takes in a blocked cell only as a start: when every
        // destination is blocked and none is a start, it cannot succeed.
        // Lazy marks come out the same whenever they are filled in. A
        // lone destination is mostly blocked, and the search ends here.
        if (lone)
            state.FillLoneLazyMarks(*node, key);
        else
            state.FillLazyMarks(*node, key);
        const uint32_t marks = state.MarksOf(*node);
        const bool blocked =
            CPathSearchState::Has(marks, CPathSearchState::Keyed(key), CPathSearchState::kBlocked);
        const bool start = CPathSearchState::Has(marks, CPathSearchState::Keyed(key), CPathSearchState::kSeen);
        if (!blocked || start) reachable = true;
        if (start) {
            state.m_bBackFlood = false;
        } else if (!blocked && ComputeCostFactor(*node, rates) != 0.0f) {
            int32_t& parent = state.m_pCosts[node->m_iSlot].parent;
            if (parent != tag) {
                parent = tag;
                state.m_BackFlood.push_back(node->m_iSlot);
            }
        }
        return true;
    });
    return marked;
}

void CMapNodeGrid::OrderFloodSteps(CPathSearchState& state, int towardsX, int towardsY) const {
    // The short way round on a wrapping axis.
    if (m_bWrapX && std::abs(towardsX) * 2 > m_iWidth) towardsX += towardsX > 0 ? -m_iWidth : m_iWidth;
    if (m_bWrapY && std::abs(towardsY) * 2 > m_iHeight) towardsY += towardsY > 0 ? -m_iHeight : m_iHeight;
    int order[8];
    for (int k = 0; k < 8; ++k) order[k] = k;
    auto along = [&](int k) {
        return static_cast<int64_t>(kSteps[k][0]) * towardsX + static_cast<int64_t>(kSteps[k][1]) * towardsY;
    };
    std::stable_sort(std::begin(order), std::end(order), [&](int i, int j) { return along(i) < along(j); });
    for (int k = 0; k < 8; ++k) {
        state.m_FloodSteps[k][0] = static_cast<int8_t>(kSteps[order[k]][0]);
        state.m_FloodSteps[k][1] = static_cast<int8_t>(kSteps[order[k]][1]);
    }
}

CMapNodeGrid::EBackFlood CMapNodeGrid::StepBackFlood(CPathSearchState& state, const CMovementRates& rates, int key,
                                                     bool lazy) {
    using State = CPathSearchState;
    std::vector<int32_t>& flood = state.m_BackFlood;
    if (flood.empty()) return EBackFlood::NoWay;
    const int32_t slot = flood.back();
    flood.pop_back();
    uint32_t* marks = state.m_pMarks;
    const uint32_t keyed = State::Keyed(key);
    // A way out of the flood through a road node would pass a cell with a
    // road around it: the flood leaves such ways to the search.
    if (State::Has(marks[slot], keyed, State::kSeen) || m_RoadsAround[static_cast<size_t>(slot)] != 0)
        return EBackFlood::GivenUp;
    const CTerrainNode& b = m_pNodes[static_cast<size_t>(slot)];
    const int32_t tag = State::BackFloodTag(key);
    const int kind = rates.GetMovementKind();
    const bool clear = b.m_iCellX > 0 && b.m_iCellX < m_iWidth - 1 && b.m_iCellY > 0 && b.m_iCellY < m_iHeight - 1;
    // Neighbouring cells reach each other both ways (a step held at the
    // edge lands on a neighbour too), so the cells a search could enter
    // this one from are the ones it could step on to from here.
    for (const int8_t (&step)[2] : state.m_FloodSteps) {
        int32_t index;
        if (clear) {
            index = slot + step[1] * m_iWidth + step[0];
        } else {
            int x = b.m_iCellX + step[0];
            int y = b.m_iCellY + step[1];
            if (x < 0 || x >= m_iWidth) {
                if (m_bWrapX) x = (x + m_iWidth) % m_iWidth;
                x = std::clamp(x, 0, m_iWidth - 1);
            }
            if (y < 0 || y >= m_iHeight) {
                if (m_bWrapY) y = (y + m_iHeight) % m_iHeight;
                y = std::clamp(y, 0, m_iHeight - 1);
            }
            index = y * m_iWidth + x;
        }
        if (State::Has(marks[index], keyed, State::kSeen)) return EBackFlood::GivenUp;
        State::SCosts& costs = state.m_pCosts[index];
        if (costs.parent == tag) continue;
        CTerrainNode& j = m_pNodes[static_cast<size_t>(index)];
        if (!IsOpenTo(state, j, kind)) continue;
        if (lazy && !State::Has(marks[index], keyed, State::kLazyFilled)) {
            State::Set(marks[index], keyed, State::kLazyFilled);
            state.m_pLazyMarks->MarkCell(state, j, key);
        }
        if (State::Has(marks[index], keyed, State::kBlocked) || ComputeCostFactor(j, rates) == 0.0f) continue;
        costs.parent = tag;
        flood.push_back(index);
    }
    return EBackFlood::Going;
}

CMapNode* CMapNodeGrid::SolvePath(CPathSearchState& state, const CMovementRates& rates, float maxCost, int key, int cx,
                                  int cy, float range) {
    using State = CPathSearchState;
    const int kind = rates.GetMovementKind();
    const float dxp = static_cast<float>(cx * 4 + 2);
    const float dyp = static_cast<float>(cy * 4 + 2);
    const float w = 1.0f / rates.GetMaxRate();
    CBucketQueue& queue = state.m_Queue;
    uint32_t* marks = state.m_pMarks;
    State::SCosts* costs = state.m_pCosts;
    const uint32_t keyed = State::Keyed(key);
    // A node's entries are mostly one at a time: that one is unlinked at
    // once, where a node with several has its buckets looked through.
    CBucketQueue::SEntry** queued = state.m_pQueued;
    CBucketQueue::SEntry* const several = State::kSeveralEntries;
    queue.Clear();
    queue.SetBucketWidth(w);
    // On a map a few cells wide the seeded rings may meet a cell twice.
    for (CMapNode* node : state.m_StartList) queued[node->m_iSlot] = nullptr;
    for (CMapNode* node : state.m_StartList) {
        State::SCosts& c = costs[node->m_iSlot];
        c.costFactor = ComputeCostFactor(*node, rates);
        c.h = (Distance(node->m_fX, node->m_fY, dxp, dyp) - range - 6.0f) * w;
        CBucketQueue::SEntry* const pushed = queue.Push(c.g + c.h, node);
        CBucketQueue::SEntry*& entry = queued[node->m_iSlot];
        entry = entry ? several : pushed;
    }

    const bool lazy = state.m_pLazyMarks && state.m_iLazyKey == key;
    const bool restricted = state.m_bRestricted;
    const CWorldBuildDesc& settings = *m_pSettings;
    IPathLazyMarks* lazyMarks = state.m_pLazyMarks.get();
    CMapNode* result = nullptr;
    const State::SCosts* resultCosts = nullptr;
    float resultScore = 0.0f;
    auto blocked = [&](int32_t slot) { return State::Has(marks[slot], keyed, State::kBlocked); };
    // A step between two cells away from the edges is one of two lengths,
    // the same the world's distance gives for it.
    float stepLength[8];
    for (int k = 0; k < 8; ++k)
        stepLength[k] = settings.GetDistance(0.0f, 0.0f, static_cast<float>(kSteps[k][0] * 4),
                                             static_cast<float>(kSteps[k][1] * 4));
    const int32_t cells = m_iWidth * m_iHeight;
    int32_t stepStride[8];
    for (int k = 0; k < 8; ++k) stepStride[k] = kSteps[k][1] * m_iWidth + kSteps[k][0];
    // The mover's time per unit on each terrain code, worked out when first met.
    float factorOf[256];
    std::fill(std::begin(factorOf), std::end(factorOf), -1.0f);
    auto costFactor = [&](const CMapNode& node) {
        float& factor = factorOf[node.m_uTerrainCode];
        if (factor < 0.0f) factor = ComputeCostFactor(node, rates);
        return factor;
    };
    // The flood back from the destination goes a cell for each node the
    // search takes: when the destination lies in a pocket the search cannot
    // reach, the flood runs dry long before the search would. Searches that
    // find their way mostly end before it starts, and once the search found
    // a way it has no more to show.
    bool flooding = state.m_bBackFlood && !state.m_StartList.empty();
    int floodWait = kBackFloodAfter;
    if (flooding) {
        const CMapNode& start = *state.m_StartList.front();
        const float way = Distance(start.m_fX, start.m_fY, dxp, dyp);
        floodWait = std::max(floodWait, TruncateToInt(std::min(way * kBackFloodAfterPerUnit, 1.0e8f)));
        OrderFloodSteps(state, start.m_iCellX - cx, start.m_iCellY - cy);
    }
    // Once a destination is found, the rest of the queue may only find a
    // better one or lower the cost of a node on the result's chain. The
    // estimate never exceeds the cost left (no time per unit is below w), so
    // a node reached from another estimates at least as much as it; and to
    // lower a node's cost a node must estimate less than it (by the 0.01 a
    // lower cost must gain, far above the rounding). So once nothing left
    // estimates below the result's chain, or below what a better destination
    // would need, the result and its chain stand. staleLow is the lowest
    // estimate of a node whose cost fell without its entry being filed anew.
    float staleLow = std::numeric_limits<float>::infinity();
    bool chainKnown = false;
    float chainTop = 0.0f;
    auto settled = [&](float low) {
        // Room for the rounding of the estimates and of their differences.
        auto margin = [](float at) { return 0.001f + 1.0e-4f * std::fabs(at); };
        const float better = resultScore - (range + 6.0f) * w;
        if (!(low >= better + margin(better))) return false;
        if (!chainKnown) {
            chainTop = -std::numeric_limits<float>::infinity();
            for (int32_t slot = result->m_iSlot; slot >= 0; slot = costs[slot].parent)
                chainTop = std::max(chainTop, costs[slot].g + costs[slot].h);
            chainKnown = true;
        }
        return low >= chainTop + margin(chainTop);
    };
    while (CMapNode* h = queue.PopFirst()) {
        ++state.m_nPops;
        State::SCosts& hs = costs[h->m_iSlot];
        const float hf = hs.g + hs.h;
        // Past the cost limit every node left would be passed over below:
        // a node's entry is filed at its cost or above, and a node whose
        // cost fell since it was taken with that cost changes nothing when
        // taken again; one whose cost fell unfiled is in staleLow. The flood
        // only ends a search that has nothing to give.
        if (std::min(hf, std::min(queue.LowestBound(), staleLow)) > maxCost) break;
        if (flooding && !result && (floodWait == 0 || --floodWait == 0)) {
            const EBackFlood flood = StepBackFlood(state, rates, key, lazy);
            if (flood == EBackFlood::NoWay) return result;
            flooding = flood == EBackFlood::Going;
        }
        if (result && settled(std::min(hf, std::min(queue.LowestBound(), staleLow)))) break;
        if (hf > maxCost) continue;
        if (State::Has(marks[h->m_iSlot], keyed, State::kDestination)) {
            const float score = hs.g + w * settings.GetDistance(h->m_fX, h->m_fY, dxp, dyp);
            if (!result || score < resultScore) {
                chainKnown = false;
                result = h;
                resultCosts = &hs;
                resultScore = score;
            }
        }
        // Weighs a step from h to the node of the slot, of length s (inlined:
        // it runs for every step).
        auto weigh = [&](CMapNode* j, int32_t slot, float s) __attribute__((always_inline)) {
            uint32_t& jm = marks[slot];
            State::SCosts& js = costs[slot];
            const bool mayPush = !resultCosts || resultCosts->g > hf;
            if (State::Has(jm, keyed, State::kSeen)) {
                const float step = (js.costFactor + hs.costFactor) / 2.0f * s;
                if (hs.g + step + 0.01f < js.g) {
                    const float oldF = js.g + js.h;
                    js.parent = h->m_iSlot;
                    js.g = hs.g + step;
                    chainKnown = false;
                    if (mayPush) {
                        CBucketQueue::SEntry*& entry = queued[slot];
                        // An entry popped since is gone, or filed anew for another node.
                        if (entry != several && entry && !CBucketQueue::Holds(entry, j)) entry = nullptr;
                        if (entry == several) {
                            queue.Remove(oldF, j);
                        } else if (entry && queue.RemoveEntry(entry, oldF)) {
                            entry = nullptr;
                        }
                        CBucketQueue::SEntry* const pushed = queue.Push(js.g + js.h, j);
                        entry = entry ? several : pushed;
                    } else {
                        staleLow = std::min(staleLow, js.g + js.h);
                    }
                }
                return;
            }
            float factor = costFactor(*j);
            if (restricted && !State::Has(jm, keyed, State::kAllowed)) factor *= 10.0f;
            if (State::Has(jm, keyed, State::kPenalised)) factor *= 5.0f;
            if (factor == 0.0f) return;
            js.costFactor = factor;
            js.parent = h->m_iSlot;
            js.g = hs.g + (factor + hs.costFactor) / 2.0f * s;
            js.h = (settings.GetDistance(j->m_fX, j->m_fY, dxp, dyp) - range - 6.0f) * w;
            queued[slot] = mayPush ? queue.Push(js.g + js.h, j) : nullptr;
            State::Set(jm, keyed, State::kSeen);
        };
        // The steps are weighed road nodes first, last listed first, then the
        // neighbours from the last step to the first. Lazy marks touch only
        // their own cell and its road nodes and come out the same whenever
        // they are filled in, so each node's are filled in just before it is
        // weighed.
        const bool fromCell = h->m_iSlot < cells;
        if (kind == enumMoverLand) {
            if (fromCell) {
                if (lazy) state.FillLazyMarks(*static_cast<CTerrainNode*>(h), key);
                const auto& roads = static_cast<CTerrainNode*>(h)->m_RoadNodes;
                for (auto it = roads.rbegin(); it != roads.rend(); ++it) {
                    CRoadNode* road = it->get();
                    if (!blocked(road->m_iSlot))
                        weigh(road, road->m_iSlot, settings.GetDistance(h->m_fX, h->m_fY, road->m_fX, road->m_fY));
                }
            } else {
                const auto& links = static_cast<CRoadNode*>(h)->m_pChunk->m_Links;
                for (auto it = links.rbegin(); it != links.rend(); ++it) {
                    CRoadNode* road = GetRoadNode(*it);
                    if (!road) continue;
                    // A road node's marks are its cell's.
                    if (lazy)
                        if (CTerrainNode* cell = GetNode(road->m_iCellX, road->m_iCellY)) state.FillLazyMarks(*cell, key);
                    if (!blocked(road->m_iSlot))
                        weigh(road, road->m_iSlot, settings.GetDistance(h->m_fX, h->m_fY, road->m_fX, road->m_fY));
                }
            }
        }
        // A cell clear of the edges reaches its eight neighbours at fixed strides.
        const bool clear = fromCell && h->m_iCellX > 0 && h->m_iCellX < m_iWidth - 1 && h->m_iCellY > 0 &&
                           h->m_iCellY < m_iHeight - 1;
        for (int k = 7; k >= 0; --k) {
            int32_t index = h->m_iSlot + stepStride[k];
            bool plain = true;
            if (!clear) {
                // Off the grid a step wraps round or is held at the edge; the
                // division is paid only there.
                int x = h->m_iCellX + kSteps[k][0];
                int y = h->m_iCellY + kSteps[k][1];
                plain = fromCell;
                if (x < 0 || x >= m_iWidth) {
                    if (m_bWrapX) x = (x + m_iWidth) % m_iWidth;
                    x = std::clamp(x, 0, m_iWidth - 1);
                    plain = false;
                }
                if (y < 0 || y >= m_iHeight) {
                    if (m_bWrapY) y = (y + m_iHeight) % m_iHeight;
                    y = std::clamp(y, 0, m_iHeight - 1);
                    plain = false;
                }
                index = y * m_iWidth + x;
            }
            CTerrainNode* j = &m_pNodes[static_cast<size_t>(index)];
            // A cell the mover cannot enter needs no marks: should a straight
            // leg cross it later, they are filled in then.
            if (!IsOpenTo(state, *j, kind)) continue;
            if (lazy && !State::Has(marks[index], keyed, State::kLazyFilled)) {
                State::Set(marks[index], keyed, State::kLazyFilled);
                lazyMarks->MarkCell(state, *j, key);
            }
            if (!blocked(index))
                weigh(j, index, plain ? stepLength[k] : settings.GetDistance(h->m_fX, h->m_fY, j->m_fX, j->m_fY));
        }
    }
    return result;
}

void CMapNodeGrid::SmoothPath(CPathSearchState& state, const CMovementRates& rates, std::vector<CLocation>& p,
                              const std::vector<bool>& fixed) const {
    const int n = static_cast<int>(p.size());
    if (n >= 4 && fixed[2] && fixed[3]) {
        // Straighten the way onto the road; road points themselves stay put.
        float dx = 0.0f;
        float dy = 0.0f;
        Delta(p[0].m_fX, p[0].m_fY, p[3].m_fX, p[3].m_fY, dx, dy);
        const float shares[2] = {0.33f, 0.67f};
        for (int k = 1; k <= 2; ++k) {
            if (fixed[k]) continue;
            p[k] = CLocation(p[0].m_fX - shares[k - 1] * dx, p[0].m_fY - shares[k - 1] * dy);
            Wrap(p[k]);
        }
    }
    const float width = static_cast<float>(m_pSettings->m_iWorldWidth);
    const float height = static_cast<float>(m_pSettings->m_iWorldHeight);
    // fixedBefore[k]: fixed points among the first k, so a span's test is one subtraction.
    std::vector<int> fixedBefore(static_cast<size_t>(n > 0 ? n : 0) + 1, 0);
    for (int k = 0; k < n; ++k) fixedBefore[k + 1] = fixedBefore[k] + (fixed[k] ? 1 : 0);
    std::vector<float> legCost(n > 0 ? n : 0, 0.0f);
    std::vector<uint8_t> legKnown(n > 0 ? n : 0, 0);
    // Legs are summed only for a span whose direct line is open: a blocked
    // one fails whatever they cost. legAsked[k]: whether the full form, which
    // sums every span's legs, would hold leg k's cost by now. A leg's cost is
    // kept across a point's shift by the world size, so a leg that form would
    // hold is costed before the shift, from the ends it would have costed.
    std::vector<uint8_t> legAsked(n > 0 ? n : 0, 0);
    auto costLeg = [&](int k) {
        if (!legKnown[k]) {
            legCost[k] = StraightCost(state, rates, p[k].m_fX, p[k].m_fY, p[k + 1].m_fX, p[k + 1].m_fY);
            legKnown[k] = 1;
        }
        return legCost[k];
    };
    auto beforeShift = [&](int point) {
        for (int k = point - 1; k <= point; ++k)
            if (k >= 0 && k + 1 < n && legAsked[k]) costLeg(k);
    };
    // legEven[k]: the one time per unit of every cell leg k's walk may test,
    // or -1; found by the floor below for the legs it costs, till they are costed.
    std::vector<float> legEven(n > 0 ? n : 0, -1.0f);
    // A floor of the legs' summed cost from a to b, or -1 when none is sure.
    auto legsAtLeast = [&](int from, int to) {
        double sum = 0.0;
        for (int k = from; k < to; ++k) {
            double leg;
            if (legKnown[k]) {
                // A blocked leg sums as -1, which the rounding bounds below do not cover.
                leg = legCost[k];
            } else {
                leg = StraightCostAtLeast(state, rates, p[k], p[k + 1], legEven[k]);
            }
            if (leg < 0.0) {
                for (int j = k + 1; j < to; ++j) legEven[j] = -1.0f;
                return -1.0;
            }
            sum += leg;
        }
        // Each addition of the float sum rounds down by at most one part in 2^24.
        return sum * (1.0 - (to - from + 2) * kFloatRounding);
    };
    constexpr int kRecentClosed = 4;
    int32_t recentClosed[kRecentClosed] = {-1, -1, -1, -1};
    int nextClosed = 0;
    // Whether from the point s on the points lie evenly spaced on a line (to
    // within what the middle test's rounding leaves), no fixed one among them
    // and none to shift: then every window the walk opens there finds its
    // middle point on the line, and the rest of the pass moves nothing.
    auto evenLineFrom = [&](int s) {
        const int e = n - 1;
        if (e - s < 2 || fixedBefore[e] - fixedBefore[s + 1] > 0) return false;
        const double sx = p[s].m_fX;
        const double sy = p[s].m_fY;
        const double ex = p[e].m_fX;
        const double ey = p[e].m_fY;
        const double extent = std::max(std::max(std::fabs(sx), std::fabs(sy)), std::max(std::fabs(ex), std::fabs(ey)));
        // The test's line point strays by a few roundings of the coordinates.
        const double stray = (0.0009 - 12.0 * kFloatRounding * (extent + 1.0)) / 2.0;
        if (!(stray > 0.0)) return false;
        if (m_bWrapX && std::fabs(sx - ex) + 2.0 * stray + 0.01 >= width * 0.5) return false;
        if (m_bWrapY && std::fabs(sy - ey) + 2.0 * stray + 0.01 >= height * 0.5) return false;
        const double stepX = (ex - sx) / (e - s);
        const double stepY = (ey - sy) / (e - s);
        for (int k = s + 1; k < e; ++k)
            if (std::fabs(p[k].m_fX - (sx + (k - s) * stepX)) > stray ||
                std::fabs(p[k].m_fY - (sy + (k - s) * stepY)) > stray)
                return false;
        return true;
    };
    // The window start whose floor test last failed.
    int floorFailedAt = -1;
    // The first point worth asking evenLineFrom again after it said no.
    int nextEvenAsk = 0;
    int a = 0;
    int b = 2;
    int passes = 0;
    // A pass that moves no point leaves every later pass the same walk over
    // the same points: those passes would move nothing either.
    bool moved = false;
    while (passes < 3) {
        if (a + 1 >= b) b = a + 2;
        if (b >= n) {
            a = a + 1;
            b = a + 2;
            if (b >= n) {
                if (!moved) break;
                moved = false;
                ++passes;
                a = 0;
                b = 2;
                nextEvenAsk = 0;
            } else if (a >= nextEvenAsk) {
                // Walking the windows of a straight end one by one is quadratic.
                if (evenLineFrom(a)) {
                    a = n - 2;
                    b = n;
                } else {
                    nextEvenAsk = a + 8;
                }
            }
            continue;
        }
        if (fixedBefore[b] - fixedBefore[a + 1] > 0) {
            a = b - 1;
            b = b + 1;
            continue;
        }
        if (m_bWrapX && std::fabs(p[a].m_fX - p[b].m_fX) > width * 0.5f) {
            beforeShift(a);
            p[a].m_fX += p[b].m_fX > p[a].m_fX ? width : -width;
            moved = true;
        }
        if (m_bWrapY && std::fabs(p[a].m_fY - p[b].m_fY) > height * 0.5f) {
            beforeShift(a);
            p[a].m_fY += p[b].m_fY > p[a].m_fY ? height : -height;
            moved = true;
        }
        const int m = (a + b) / 2;
        const float t = static_cast<float>(b - m) / static_cast<float>(b - a);
        const float lx = t * p[a].m_fX + (1.0f - t) * p[b].m_fX;
        const float ly = t * p[a].m_fY + (1.0f - t) * p[b].m_fY;
        if (std::fabs(p[m].m_fX - lx) < 0.001f && std::fabs(p[m].m_fY - ly) < 0.001f) {
            ++b;
            continue;
        }
        // A leg running deep through a cell that closed a recent one is closed
        // too: most tests that fail share the cell that stops them.
        float direct = -1.0f;
        bool known = false;
        for (int32_t cell : recentClosed)
            if (cell >= 0 && SurelyCrossesCell(p[a].m_fX, p[a].m_fY, p[b].m_fX, p[b].m_fY, cell)) {
                known = true;
                break;
            }
        if (!known) {
            int32_t closed = -1;
            direct = StraightCost(state, rates, p[a].m_fX, p[a].m_fY, p[b].m_fX, p[b].m_fY, &closed);
            const bool listed =
                std::find(std::begin(recentClosed), std::end(recentClosed), closed) != std::end(recentClosed);
            if (closed >= 0 && !listed) {
                recentClosed[nextClosed] = closed;
                nextClosed = (nextClosed + 1) % kRecentClosed;
            }
        }
        bool straighter = false;
        if (direct >= 0.0f) {
            // A leg's cost only changes when one of its ends moves, so each is
            // computed once. Legs just laid on a line are re-costed at every
            // step the span grows: a sure floor of their sum, when it is above
            // the direct cost, settles the test without them.
            // Once the floor failed a window, it mostly fails the next ones from
            // the same point too: those go to the legs' costs at once, with
            // the same answer.
            if (floorFailedAt != a) {
                straighter = static_cast<double>(direct) < legsAtLeast(a, b);
                if (!straighter) floorFailedAt = a;
            } else {
                // The one time per unit of a leg holds only as the floor found it last.
                for (int k = a; k < b; ++k)
                    if (!legKnown[k]) legEven[k] = -1.0f;
            }
            if (!straighter) {
                float legs = 0.0f;
                for (int k = a; k < b; ++k) {
                    // Over cells of one time per unit the walk needs no cell.
                    if (!legKnown[k] && legEven[k] >= 0.0f) {
                        legCost[k] = EvenStraightCost(p[k].m_fX, p[k].m_fY, p[k + 1].m_fX, p[k + 1].m_fY, legEven[k]);
                        legKnown[k] = 1;
                    }
                    legs += costLeg(k);
                }
                straighter = direct < legs;
            }
        }
        for (int k = a; k < b; ++k) legAsked[k] = 1;
        if (straighter) {
            for (int k = a + 1; k < b; ++k) {
                const float tk = static_cast<float>(b - k) / static_cast<float>(b - a);
                p[k] = CLocation(tk * p[a].m_fX + (1.0f - tk) * p[b].m_fX, tk * p[a].m_fY + (1.0f - tk) * p[b].m_fY);
                Wrap(p[k]);
            }
            for (int k = a; k < b; ++k) legKnown[k] = legAsked[k] = 0;
            moved = true;
            ++b;
        } else {
            ++a;
        }
    }
}

namespace {

// One axis of a segment's cell crossings, a parameter at a time: the borders
// it meets, ending with the first parameter of 1 or more (2 when the axis
// does not move, 1 after 100,000 borders).
// Walked for every cell a leg crosses, so its steps are always inlined: a
// walk's state then stays in registers.
class CAxisCrossings {
public:
    [[gnu::always_inline]] CAxisCrossings(float start, float d, float ahead, float back)
        : m_fStart(start), m_fD(d), m_fAhead(ahead), m_fBack(back), m_fC(start) {
        if (d == 0.0f) {
            m_fHead = 2.0f;
            m_bLast = true;
        } else {
            Walk();
        }
    }
    bool Has() const { return m_bHas; }
    float Head() const { return m_fHead; }
    [[gnu::always_inline]] void Advance() {
        if (m_bLast)
            m_bHas = false;
        else
            Walk();
    }

private:
    [[gnu::always_inline]] void Walk() {
        if (m_iGiven == 100000) {
            m_fHead = 1.0f;
            m_bLast = true;
            return;
        }
        float border;
        if (m_fD > 0.0f) {
            border = static_cast<float>(TruncateFloat((m_fC + m_fAhead) / 4.0f) * 4);
        } else {
            int i = TruncateFloat((m_fC - m_fBack) / 4.0f);
            if (m_fC <= 0.00001f) --i;
            border = static_cast<float>(i * 4);
        }
        const float t = std::fabs((border - m_fStart) / m_fD);
        ++m_iGiven;
        m_fHead = t;
        m_fC = t * m_fD + m_fStart;
        if (!(t < 1.0f)) m_bLast = true;
    }

    float m_fStart, m_fD, m_fAhead, m_fBack, m_fC;
    float m_fHead = 0.0f;
    int m_iGiven = 0;
    bool m_bLast = false;
    bool m_bHas = true;
};

// The parameters (0 < t <= 1) at which the segment from (x0, y0) by (dx, dy)
// crosses a cell border, the two axes merged in order, ending with 1.
class CCellCrossings {
public:
    [[gnu::always_inline]] CCellCrossings(float x0, float y0, float dx, float dy)
        : m_X(x0, dx, 4.001f, 0.001f), m_Y(y0, dy, 4.01f, 0.01f) {}
    // False once the closing 1 was given.
    [[gnu::always_inline]] bool Next(float& t) {
        if (m_bDone) return false;
        if (!m_X.Has() || !m_Y.Has()) {
            m_bDone = true;
            t = 1.0f;
            return true;
        }
        float v;
        if (m_X.Head() < m_Y.Head()) {
            v = m_X.Head();
            m_X.Advance();
        } else if (m_Y.Head() < m_X.Head()) {
            v = m_Y.Head();
            m_Y.Advance();
        } else {
            v = m_X.Head();
            m_X.Advance();
            m_Y.Advance();
        }
        if (v >= 1.0f) {
            m_bDone = true;
            v = 1.0f;
        }
        t = v;
        return true;
    }

private:
    CAxisCrossings m_X, m_Y;
    bool m_bDone = false;
};

}  // namespace

void CMapNodeGrid::GetCellCrossings(float x0, float y0, float x1, float y1, std::vector<float>& out) const {
    out.clear();
    if (x0 == x1 && y0 == y1) {
        out.push_back(1.0f);
        return;
    }
    float dx = 0.0f;
    float dy = 0.0f;
    Delta(x1, y1, x0, y0, dx, dy);
    CCellCrossings crossings(x0, y0, dx, dy);
    for (float t = 0.0f; crossings.Next(t);) out.push_back(t);
}

bool CMapNodeGrid::SurelyCrossesCell(float x0, float y0, float x1, float y1, int32_t slot) const {
    // The walk crosses every cell border at its parameter, save one within a
    // hundredth of the start; it tests the cell of each piece's midpoint.
    // A piece's midpoint lies at least half as deep in its cell as any point
    // of the piece, so a leg reaching kDeep into the cell has a piece tested
    // there, far beyond the walk's rounding.
    constexpr double kDeep = 0.05;
    constexpr double kStartClear = 0.02;
    // The walk measures and wraps by the settings.
    if (m_bWrapX || m_bWrapY || !m_pSettings || m_pSettings->m_bWrapX || m_pSettings->m_bWrapY) return false;
    if (slot < 0 || slot >= m_iWidth * m_iHeight) return false;
    // The walk's rounding grows with the coordinates: far out the margins would not cover it.
    constexpr float kNear = 32768.0f;
    for (float v : {x0, y0, x1, y1})
        if (!(std::fabs(v) < kNear)) return false;
    auto clearOfBorder = [](double v) {
        const double inCell = v - 4.0 * std::floor(v / 4.0);
        return inCell > kStartClear && inCell < 4.0 - kStartClear;
    };
    if (!clearOfBorder(x0) || !clearOfBorder(y0)) return false;
    const double left = 4.0 * (slot % m_iWidth) + kDeep;
    const double top = 4.0 * (slot / m_iWidth) + kDeep;
    const double right = left + 4.0 - 2.0 * kDeep;
    const double bottom = top + 4.0 - 2.0 * kDeep;
    const double dx = static_cast<double>(x1) - x0;
    const double dy = static_cast<double>(y1) - y0;
    double low = 0.0;
    double high = 1.0;
    // Clips the leg's parameter range to one side of the inner square.
    auto clip = [&](double start, double d, double from, double to) {
        if (d == 0.0) return start > from && start < to;
        double a = (from - start) / d;
        double b = (to - start) / d;
        if (a > b) std::swap(a, b);
        low = std::max(low, a);
        high = std::min(high, b);
        return low < high;
    };
    if (!clip(x0, dx, left, right) || !clip(y0, dy, top, bottom)) return false;
    return (high - low) * std::sqrt(dx * dx + dy * dy) > kDeep;
}

float CMapNodeGrid::EvenStraightCost(float x0, float y0, float x1, float y1, float time) const {
    // StraightCost's arithmetic, every piece at the same time per unit: never stretched.
    if (x0 == x1 && y0 == y1) return 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    if (m_pSettings->m_bWrapX || m_pSettings->m_bWrapY) {
        Delta(x1, y1, x0, y0, dx, dy);
    } else {
        dx = -(x0 - x1);
        dy = -(y0 - y1);
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    CCellCrossings crossings(x0, y0, dx, dy);
    float previous = 0.0f;
    float total = 0.0f;
    for (float t = 0.0f; crossings.Next(t);) {
        const float piece = std::fabs(t - previous) * length;
        previous = t;
        total += piece <= 0.001f ? piece : piece * time;
    }
    return total;
}

double CMapNodeGrid::StraightCostAtLeast(CPathSearchState& state, const CMovementRates& rates, const CLocation& from,
                                         const CLocation& to, float& even) const {
    even = -1.0f;
    if (from.m_fX == to.m_fX && from.m_fY == to.m_fY) return 0.0;
    // Every cell the walk may test lies in the box; one blocked or closed
    // there might make the leg blocked.
    const SCellBox box = GetLegCells(from.m_fX, from.m_fY, to.m_fX, to.m_fY);
    if (box.IsEmpty()) return -1.0;
    const int key = state.m_iKey;
    const uint32_t keyed = CPathSearchState::Keyed(key);
    const bool lazy = key == state.m_iLazyKey && state.m_pLazyMarks;
    // The least time per unit met; pieces too short to test count their length alone, as at a time of 1.
    float quickest = 1.0f;
    float first = -1.0f;
    bool same = true;
    int lastCode = -1;
    for (int cy = box.y0; cy <= box.y1; ++cy) {
        for (int cx = box.x0; cx <= box.x1; ++cx) {
            const size_t slot = static_cast<size_t>(cy) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(cx);
            const CTerrainNode& node = m_pNodes[slot];
            if (lazy && !CPathSearchState::Has(state.m_pMarks[slot], keyed, CPathSearchState::kLazyFilled)) {
                CPathSearchState::Set(state.m_pMarks[slot], keyed, CPathSearchState::kLazyFilled);
                state.m_pLazyMarks->MarkCell(state, node, key);
            }
            if (CPathSearchState::Has(state.m_pMarks[slot], keyed, CPathSearchState::kBlocked)) return -1.0;
            if (node.m_uTerrainCode == lastCode) continue;
            lastCode = node.m_uTerrainCode;
            const float p = rates.GetRate(lastCode) * rates.GetRateFactor();
            if (!(p > 0.0f)) return -1.0;
            const float time = 1.0f / p;
            quickest = std::min(quickest, time);
            if (first < 0.0f) first = time;
            same = same && time == first;
        }
    }
    // The walk stretches a leg whose times differ, and starts them from 1,000,000.
    if (same && first <= 1000000.0f) even = first;
    // The walk's pieces add up to the leg's length but for the rounding of
    // the length, and of a parameter, a product or two and a sum per piece; a
    // stretch only adds. It meets at most one piece per border crossed, and one more.
    const double dx = static_cast<double>(to.m_fX) - from.m_fX;
    const double dy = static_cast<double>(to.m_fY) - from.m_fY;
    const int pieces = (box.x1 - box.x0 + 1) + (box.y1 - box.y0 + 1) + 2;
    return std::sqrt(dx * dx + dy * dy) * quickest * (1.0 - (2 * pieces + 8) * kFloatRounding);
}

float CMapNodeGrid::GetStraightCost(const CMovementRates& rates, float x0, float y0, float x1, float y1) const {
    return StraightCost(GetSearchState(), rates, x0, y0, x1, y1);
}

float CMapNodeGrid::StraightCost(CPathSearchState& state, const CMovementRates& rates, float x0, float y0, float x1,
                                 float y1, int32_t* closed) const {
    if (closed) *closed = -1;
    if (x0 == x1 && y0 == y1) return 0.0f;
    const int key = state.m_iKey;
    const uint32_t keyed = CPathSearchState::Keyed(key);
    const bool lazy = key == state.m_iLazyKey && state.m_pLazyMarks;
    const bool wraps = m_pSettings->m_bWrapX || m_pSettings->m_bWrapY;
    float dx = 0.0f;
    float dy = 0.0f;
    // Smoothing asks for many short legs: on a world that does not wrap the
    // delta is worked out here, as the settings would.
    if (wraps) {
        Delta(x1, y1, x0, y0, dx, dy);
    } else {
        dx = -(x0 - x1);
        dy = -(y0 - y1);
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    // A walk over more than one terrain costs more the longer the leg.
    const float stretch = length / 5.0f;
    // The crossings are walked as they come, so a blocked cell ends the walk.
    CCellCrossings crossings(x0, y0, dx, dy);
    float previous = 0.0f;
    float total = 0.0f;
    float largest = 0.0f;
    float smallest = 1000000.0f;
    // Neighbouring cells mostly share a terrain: its time per unit is worked out once.
    int lastCode = -1;
    float v = 0.0f;
    bool stretched = false;
    for (float t = 0.0f; crossings.Next(t);) {
        const float piece = std::fabs(t - previous) * length;
        const float mid = (previous + t) / 2.0f;
        CLocation point(x0 + mid * dx, y0 + mid * dy);
        if (wraps) Wrap(point);
        previous = t;
        if (piece <= 0.001f) {
            total += piece;
            continue;
        }
        const int cx = CellOf(point.m_fX);
        const int cy = CellOf(point.m_fY);
        CTerrainNode* node = FastNode(cx, cy);
        if (!node) continue;
        // A cell's slot is its index: its marks are fetched while its node
        // (far off in memory on a long leg) is still on the way.
        const size_t slot = static_cast<size_t>(node - m_pNodes.get());
        if (lazy && !CPathSearchState::Has(state.m_pMarks[slot], keyed, CPathSearchState::kLazyFilled)) {
            CPathSearchState::Set(state.m_pMarks[slot], keyed, CPathSearchState::kLazyFilled);
            state.m_pLazyMarks->MarkCell(state, *node, key);
        }
        if (CPathSearchState::Has(state.m_pMarks[slot], keyed, CPathSearchState::kBlocked)) {
            if (closed) *closed = static_cast<int32_t>(slot);
            return -1.0f;
        }
        if (node->m_uTerrainCode != lastCode) {
            const float p = rates.GetRate(node->m_uTerrainCode) * rates.GetRateFactor();
            if (!(p > 0.0f)) {
                if (closed) *closed = static_cast<int32_t>(slot);
                return -1.0f;
            }
            v = 1.0f / p;
            lastCode = node->m_uTerrainCode;
            // The time per unit changes only here, and with it the range of those met.
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
            stretched = largest != smallest && length > 5.0f;
        }
        float cost = piece * v;
        if (stretched) cost *= stretch;
        total += cost;
    }
    return total;
}

namespace {
// Whether a terrain stops the mover unless a road passes near.
bool TerrainStops(const CMovementRates& rates, int code) {
    return code == kTerrainCodeImpassable || !(rates.GetRate(code) * rates.GetRateFactor() != 0.0f);
}
}  // namespace

bool CMapNodeGrid::IsCellOpenTo(const CMovementRates& rates, bool usesRoads, int cx, int cy,
                                const CTerrainNode& node) const {
    return !TerrainStops(rates, node.m_uTerrainCode) || (usesRoads && IsRoadNear(cx, cy));
}

template <class Blocked>
bool CMapNodeGrid::PassesStraightPath(const CMovementRates& rates, const CLocation* points, size_t count,
                                      Blocked blocked) const {
    if (rates.GetMovementKind() == enumMoverAir || count == 0) return true;
    const bool usesRoads = rates.GetRate(kTerrainCodeRoad) * rates.GetRateFactor() > 0.0f;
    const bool wraps = m_pSettings && (m_pSettings->m_bWrapX || m_pSettings->m_bWrapY);
    // Neighbouring cells mostly share a terrain: whether it stops the mover is worked out once.
    int lastCode = -1;
    bool lastImpassable = false;
    for (size_t k = 1; k < count; ++k) {
        const CLocation& from = points[k - 1];
        const CLocation& to = points[k];
        // A leg of no length has no piece to test.
        if (from.m_fX == to.m_fX && from.m_fY == to.m_fY) continue;
        float dx = 0.0f;
        float dy = 0.0f;
        Delta(to.m_fX, to.m_fY, from.m_fX, from.m_fY, dx, dy);
        const float length = std::sqrt(dx * dx + dy * dy);
        // The crossings are walked as they come, so a closed cell ends the walk.
        CCellCrossings crossings(from.m_fX, from.m_fY, dx, dy);
        float previous = 0.0f;
        for (float t = 0.0f; crossings.Next(t);) {
            const float piece = std::fabs(t - previous) * length;
            const float mid = (previous + t) / 2.0f;
            previous = t;
            if (!(piece > 0.0001f)) continue;
            CLocation point(from.m_fX + mid * dx, from.m_fY + mid * dy);
            if (wraps) Wrap(point);
            const int cx = CellOf(point.m_fX);
            const int cy = CellOf(point.m_fY);
            CTerrainNode* node = FastNode(cx, cy);
            if (!node) continue;
            if (blocked(*node)) return false;
            if (node->m_uTerrainCode != lastCode) {
                lastCode = node->m_uTerrainCode;
                lastImpassable = TerrainStops(rates, lastCode);
            }
            if (lastImpassable && (!usesRoads || !IsRoadNear(cx, cy))) return false;
        }
    }
    return true;
}

bool CMapNodeGrid::CheckStraightPath(bool checkBlocked, const CMovementRates& rates,
                                     const std::vector<CLocation>& points) {
    CPathSearchState& state = GetSearchState();
    const int key = NextSearchKey(state);
    if (!checkBlocked) return IsStraightPathOpen(rates, points);
    return PassesStraightPath(rates, points.data(), points.size(), [&state, key](const CTerrainNode& node) {
        state.FillLazyMarks(node, key);
        return state.IsBlocked(node, key);
    });
}

bool CMapNodeGrid::IsStraightPathOpen(const CMovementRates& rates, const std::vector<CLocation>& points) const {
    return IsStraightPathOpen(rates, points.data(), points.size());
}

bool CMapNodeGrid::IsStraightPathOpen(const CMovementRates& rates, const CLocation* points, size_t count) const {
    return PassesStraightPath(rates, points, count, [](const CTerrainNode&) { return false; });
}

SCellBox CMapNodeGrid::GetLegCells(float ax, float ay, float bx, float by) const {
    // The test looks at the cells of points a + s (b - a), 0 <= s <= 1, worked
    // out in floats: they stray from the segment by a few units in the last
    // place of the coordinates at most. Below 0 the box is refused, so the
    // larger ends bound the coordinates' size.
    const float slack = 0.05f + 4e-6f * std::max(std::max(ax, bx), std::max(ay, by));
    const float x0 = std::min(ax, bx) - slack;
    const float y0 = std::min(ay, by) - slack;
    const float x1 = std::max(ax, bx) + slack;
    const float y1 = std::max(ay, by) + slack;
    // Inside the map no point wraps, and the leg's delta is the plain one
    // (it is far shorter than half the map).
    if (!m_pNodes || !m_pSettings) return {};
    const float width = static_cast<float>(std::min(m_iWidth * 4, m_pSettings->m_iWorldWidth));
    const float height = static_cast<float>(std::min(m_iHeight * 4, m_pSettings->m_iWorldHeight));
    if (!(x0 >= 0.0f && y0 >= 0.0f && x1 < width && y1 < height)) return {};
    if (2.0f * (x1 - x0) >= width || 2.0f * (y1 - y0) >= height) return {};
    // In range, a plain cast is the cell the test takes.
    return {static_cast<int>(x0 / 4.0f), static_cast<int>(y0 / 4.0f), static_cast<int>(x1 / 4.0f),
            static_cast<int>(y1 / 4.0f)};
}

bool CMapNodeGrid::AreCellsOpen(const CMovementRates& rates, const SCellBox& box) const {
    if (rates.GetMovementKind() == enumMoverAir) return true;
    if (box.IsEmpty()) return false;
    const bool usesRoads = rates.GetRate(kTerrainCodeRoad) * rates.GetRateFactor() > 0.0f;
    for (int cy = box.y0; cy <= box.y1; ++cy)
        for (int cx = box.x0; cx <= box.x1; ++cx)
            if (!IsCellOpenTo(rates, usesRoads, cx, cy, m_pNodes[static_cast<size_t>(cy) * m_iWidth + cx]))
                return false;
    return true;
}

bool CMapNodeGrid::IsRoadNear(int x, int y) const {
    if (x >= 0 && x < m_iWidth && y >= 0 && y < m_iHeight)
        return m_RoadsAround[static_cast<size_t>(y) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(x)] != 0;
    for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
            if (const CTerrainNode* node = GetNode(i, j); node && !node->m_RoadNodes.empty()) return true;
    return false;
}

CRoadNode* CMapNodeGrid::FindRoadNodeNear(int x, int y) const {
    if (const CTerrainNode* node = GetNode(x, y); node && !node->m_RoadNodes.empty())
        return node->m_RoadNodes.front().get();
    for (int i = x - 1; i <= x + 1; ++i)
        for (int j = y - 1; j <= y + 1; ++j)
            if (const CTerrainNode* node = GetNode(i, j); node && !node->m_RoadNodes.empty())
                return node->m_RoadNodes.front().get();
    return nullptr;
}

bool CMapNodeGrid::IsOnRoad(int moverKind, float x, float y) const {
    if (moverKind == enumMoverAir || moverKind == enumMoverSea || !m_pNodes || !m_pWorld) return false;
    const int cx = CellOf(x);
    const int cy = CellOf(y);
    // Inside the edge the clamped neighbours are the plain ones, whose roads are counted.
    if (cx > 0 && cx < m_iWidth - 1 && cy > 0 && cy < m_iHeight - 1 &&
        m_RoadsAround[static_cast<size_t>(cy) * static_cast<size_t>(m_iWidth) + static_cast<size_t>(cx)] == 0)
        return false;
    for (int i = cx - 1; i <= cx + 1; ++i) {
        for (int j = cy - 1; j <= cy + 1; ++j) {
            const CTerrainNode* node = GetNode(std::clamp(i, 0, m_iWidth - 1), std::clamp(j, 0, m_iHeight - 1));
            for (const auto& road : node->m_RoadNodes) {
                const CRoadChunk* chunk = road->m_pChunk;
                const float toChunk = Distance(x, y, chunk->m_Location.m_fX, chunk->m_Location.m_fY);
                if (toChunk < 1.0f) return true;
                for (int32_t link : chunk->m_Links) {
                    const CRoadChunk* linked = m_pWorld->GetRoadChunk(link);
                    if (!linked) continue;
                    const float span = Distance(chunk->m_Location.m_fX, chunk->m_Location.m_fY, linked->m_Location.m_fX,
                                                linked->m_Location.m_fY);
                    const float toLinked = Distance(linked->m_Location.m_fX, linked->m_Location.m_fY, x, y);
                    if (span + 1.0f > toLinked + toChunk) return true;
                }
            }
        }
    }
    return false;
}
