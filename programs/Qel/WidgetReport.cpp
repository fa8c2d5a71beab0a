#include "programs/Qel/WidgetReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <sstream>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/TutorialWindow.h"
#include "app/VrelDlg.h"
#include "mapview/GLMapWindow2.h"
#include "objects/PoiMobile.h"
#include "objects/UnitOrder.h"
#include "platform/Mutex.h"
#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "states/GameAppState.h"
#include "states/InitialAppState.h"
#include "states/MapEditorAppState.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "server/WorldDescServer.h"
#include "ui/ingame/ResourcesDialog2.h"
#include "ui/ingame/UnitBar.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/PlayerRelations.h"
#include "world/PlayerTeam.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldObjects.h"

namespace qel::widget_report {

namespace {

const char* ClassName(EObjectClass kind) {
    switch (kind) {
        case EObjectClass::City: return "city";
        case EObjectClass::Unit: return "unit";
        case EObjectClass::UnitGroup: return "group";
        case EObjectClass::Airfield: return "airfield";
        case EObjectClass::ResourceSource: return "resource";
        default: return nullptr;
    }
}

// The unit bar's tiles in view (units inside a city show only there), at
// their desktop rectangles; "builder" marks one that can build airfields.
void ReportUnitBar(CWorldDesc& world, std::ostringstream& out) {
    CUnitBar* bar = CUnitBar::s_pUnitBar;
    if (!bar || !bar->m_hWnd || !bar->IsWindowVisible()) return;
    CRect client;
    bar->GetClientRect(&client);
    for (IWorldPoi* poi : world.GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        const char* kind = ClassName(poi->GetObjectClass());
        if (!object || !kind || poi->IsRemoved()) continue;
        CRect tile = bar->GetTileRect(object);
        if (tile.IsRectEmpty() || tile.left < client.left || tile.right > client.right) continue;
        bar->ClientToScreen(&tile);
        const auto* mobile = dynamic_cast<const CPoiMobile*>(object);
        out << "#tile " << kind << " " << poi->GetObjectId() << " owner " << poi->GetViewStateOwner() << " at "
            << tile.left << "," << tile.top << "," << tile.right << "," << tile.bottom
            << (poi->IsSelected() ? " selected" : "") << (mobile && mobile->CanBuildAirfields() ? " builder" : "")
            << " name " << qel::WideToUtf8(poi->GetName()) << "\n";
    }
}

// A point of sea the viewer has seen (a cell with seen water all round it),
// the one nearest the map's middle; false when he has seen none. Looked for
// once a turn.
bool FindSeenSea(CWorldDesc& world, int& x, int& y) {
    static const CWorldDesc* s_pWorld = nullptr;
    static int s_nTurn = -1, s_nX = -1, s_nY = -1;
    if (s_pWorld != &world || s_nTurn != world.GetCurrentTurn()) {
        s_pWorld = &world;
        s_nTurn = world.GetCurrentTurn();
        s_nX = s_nY = -1;
        const CBoolMap& seen = world.GetVisibleAreaMap();
        // Water by its terrain kind (1 open, 2 near land; the land type map
        // holds climates only) and its height: a swamp lies low too.
        const CByteMap* kinds = world.GetTerrainCodeMap();
        const int w = kinds ? std::min(kinds->GetWidth(), seen.GetWidth() / 4) : 0;
        const int h = kinds ? std::min(kinds->GetHeight(), seen.GetHeight() / 4) : 0;
        auto sea = [&](int cx, int cy) {
            if (cx < 0 || cy < 0 || cx >= w || cy >= h || !seen.IsSet(cx * 4 + 2, cy * 4 + 2)) return false;
            const int kind = kinds->GetCell(cx, cy);
            return (kind == 1 || kind == 2) && !world.IsLandCell(cx, cy);
        };
        long best = -1;
        for (int cy = 1; cy < h - 1; cy += 2)
            for (int cx = 1; cx < w - 1; cx += 2) {
                bool open = true;
                for (int dy = -1; dy <= 1 && open; ++dy)
                    for (int dx = -1; dx <= 1 && open; ++dx) open = sea(cx + dx, cy + dy);
                const long far = std::labs(cx - w / 2) + std::labs(cy - h / 2);
                if (open && (best < 0 || far < best)) {
                    best = far;
                    s_nX = cx * 4 + 2;
                    s_nY = cy * 4 + 2;
                }
            }
    }
    x = s_nX;
    y = s_nY;
    return x >= 0;
}

// The objects in the map's view, at their screen points (the desktop's
// coordinates, as the window lines have them).
void ReportMap(CGameAppState& game, std::ostringstream& out) {
    CGLMapWindow2* map = game.GetMapWindow();
    CWorldDesc* world = game.GetWorldDesc();
    if (!map || !map->m_hWnd || !map->IsWindowVisible() || !world) return;
    CRect screen;
    map->GetWindowRect(&screen);
    const CRect view = map->GetVisibleWorldRect();
    const CWorldBuildDesc* settings = world->GetSettings();
    out << "#map " << screen.left << "," << screen.top << "," << screen.right << "," << screen.bottom << " zoom "
        << map->GetZoom() << " view " << view.left << "," << view.top << "," << view.right << "," << view.bottom
        << " world " << (settings ? settings->m_iWorldWidth : 0) << "," << (settings ? settings->m_iWorldHeight : 0)
        << "\n";
    // The text lines shown over the map (messages, an order's refusal).
    for (const CMapTextLine* line : map->m_MessageLineList.GetShownLines()) out << "#line " << OneLine(line->m_strText) << "\n";
    if (view.Width() <= 0 || view.Height() <= 0) return;
    // Only a free world: the turn's update may hold it.
    qel::ScopedLock lock(world->GetMutex(), 0);
    if (!lock.IsLocked()) {
        out << "#busy\n";
        return;
    }
    int ownCities = 0;
    for (IWorldPoi* poi : world->GetAllObjects())
        ownCities += poi->GetObjectClass() == EObjectClass::City && !poi->IsRemoved() &&
                     poi->GetViewStateOwner() == game.GetLocalPlayer();
    out << "#cities " << ownCities << "\n";
    int seaX = 0, seaY = 0;
    if (FindSeenSea(*world, seaX, seaY)) out << "#sea " << seaX << "," << seaY << "\n";
    // Rows of the viewer's sight whose terrain is not yet drawn from it.
    if (world->GetViewPlayer() != 0) {
        CBoolMap& seen = world->GetVisibleAreaMap();
        const CBoolMap& drawn = map->GetDrawnSight();
        int undrawn = 0;
        if (seen.GetWidth() == drawn.GetWidth() && seen.GetHeight() == drawn.GetHeight())
            for (int y = 0; y < seen.GetHeight(); ++y) undrawn += !seen.RowEquals(y, drawn);
        out << "#undrawn " << undrawn << "\n";
    }
    // The shown player's relation to each other nation, and his mobiles'
    // orders: "#orders <id> <type>:<target> ...".
    if (settings)
        for (int p = 1; p <= settings->m_iPlayerCount; ++p)
            if (p != game.GetLocalPlayer())
                out << "#relation " << p << " " << world->GetRelation(game.GetLocalPlayer(), p) << "\n";
    for (IWorldPoi* poi : world->GetAllObjects()) {
        const auto* mobile = dynamic_cast<const CPoiMobile*>(poi);
        if (!mobile || poi->IsRemoved() || poi->GetViewStateOwner() != game.GetLocalPlayer() ||
            mobile->GetOrderCount() == 0)
            continue;
        out << "#orders " << poi->GetObjectId();
        for (int i = 0; i < mobile->GetOrderCount(); ++i)
            if (const CUnitOrder* order = mobile->GetOrderAt(i))
                out << " " << order->GetType() << ":" << order->GetTargetId();
        out << "\n";
    }
    for (IWorldPoi* poi : world->GetAllObjects()) {
        const char* kind = ClassName(poi->GetObjectClass());
        if (!kind || poi->IsRemoved() || poi->GetContainer()) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        if (x < view.left || x >= view.right || y < view.top || y >= view.bottom) continue;
        const int sx = screen.left + static_cast<int>((x - view.left) * screen.Width() / view.Width());
        const int sy = screen.top + static_cast<int>((y - view.top) * screen.Height() / view.Height());
        out << "#object " << kind << " " << poi->GetObjectId() << " owner " << poi->GetViewStateOwner() << " at " << sx << ","
            << sy << (poi->IsSelected() ? " selected" : "");
        if (poi->GetViewStateOwner() == game.GetLocalPlayer()) out << " sight " << poi->GetMaxViewRange();
        out << " name " << qel::WideToUtf8(poi->GetName()) << "\n";
    }
    ReportUnitBar(*world, out);
}

// What a seed decides of the game this machine's server world holds, as
// hashes: the build record (map, terrain draws, players), the terrain and
// the objects (kind, owner, place, name). Worked out once a turn.
void ReportWorldDigest(std::ostringstream& out) {
    CWorldDescServer* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
    static const CWorldDescServer* s_pWorld = nullptr;
    static int s_nTurn = -1;
    static std::string s_line;
    if (!server) return;
    if (s_pWorld != server || s_nTurn != server->GetCurrentTurn()) {
        qel::ScopedLock lock(server->GetMutex(), 0);
        if (!lock.IsLocked()) return;
        auto mix = [](uint64_t h, const void* data, size_t size) {
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
            return h;
        };
        auto mixInt = [&](uint64_t h, long long v) { return mix(h, &v, sizeof v); };
        auto mixText = [&](uint64_t h, const CString& t) {
            const std::string utf8 = qel::WideToUtf8(t);
            return mix(mixInt(h, static_cast<long long>(utf8.size())), utf8.data(), utf8.size());
        };
        const uint64_t basis = 14695981039346656037ull;
        uint64_t settings = basis, terrain = basis, objects = basis;
        if (const CWorldBuildDesc* s = server->GetSettings()) {
            for (long long v : {static_cast<long long>(s->m_iWorldWidth), static_cast<long long>(s->m_iWorldHeight),
                                static_cast<long long>(s->m_iLandForm), static_cast<long long>(s->m_iLandDensity),
                                static_cast<long long>(std::lround(s->m_fRainfall * 1000)),
                                static_cast<long long>(std::lround(s->m_fMountains * 1000)),
                                static_cast<long long>(s->m_bWrapX), static_cast<long long>(s->m_bWrapY),
                                static_cast<long long>(s->m_iFreeResearch), static_cast<long long>(s->m_iFreeProduction)})
                settings = mixInt(settings, v);
            for (const auto& p : s->m_Players) {
                settings = mixText(mixText(mixText(settings, p->m_strName), p->m_strFlagFile), p->m_strUnitsubset);
                settings = mixInt(mixInt(settings, p->m_iKind), std::lround(p->m_fProductionMultiplier * 1000));
            }
        }
        const CByteMap& map = *server->GetTerrainMap();
        if (map.GetCells() && map.GetWidth() > 0 && map.GetHeight() > 0)
            terrain = mix(terrain, map.GetCells(), static_cast<size_t>(map.GetWidth()) * map.GetHeight());
        int count = 0;
        for (IWorldPoi* poi : server->GetAllObjects()) {
            const CPoiObject* object = poi->AsPoiObject();
            if (!object || poi->IsRemoved()) continue;
            float x = 0, y = 0;
            poi->GetPosition(x, y);
            objects = mixInt(mixInt(objects, static_cast<long long>(poi->GetObjectClass())), object->GetOwner());
            objects = mixInt(mixInt(objects, std::lround(x)), std::lround(y));
            objects = mixText(objects, poi->GetName());
            ++count;
        }
        char line[176];
        std::snprintf(line, sizeof line, "#world turn %d settings %016llx terrain %016llx objects %d %016llx\n",
                      server->GetCurrentTurn(), static_cast<unsigned long long>(settings),
                      static_cast<unsigned long long>(terrain), count, static_cast<unsigned long long>(objects));
        s_pWorld = server;
        s_nTurn = server->GetCurrentTurn();
        s_line = line;
    }
    out << s_line;
}

// The game held by this machine's server world: each player's money, units
// and cities, the research under way, and the teams with their members.
void ReportServerPlayers(std::ostringstream& out) {
    CWorldDescServer* server = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
    if (!server) return;
    qel::ScopedLock lock(server->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    for (const auto& proxy : server->GetPlayerProxies()) {
        const int player = proxy->GetOwnPlayer();
        int units = 0, cities = 0;
        for (IWorldPoi* poi : server->GetAllObjects()) {
            const CPoiObject* object = poi->AsPoiObject();
            if (!object || poi->IsRemoved() || object->GetOwner() != player) continue;
            units += poi->GetObjectClass() == EObjectClass::Unit;
            cities += poi->GetObjectClass() == EObjectClass::City;
        }
        out << "#player " << player << " money " << static_cast<long>(proxy->GetStore(L"Money")) << " units " << units
            << " cities " << cities << "\n";
        const CString research = proxy->GetCurrentResearch();
        if (!research.IsEmpty()) out << "#player-research " << player << " " << qel::WideToUtf8(research) << "\n";
    }
    for (const auto& team : server->GetRelations().GetTeams()) {
        out << "#team";
        for (int member : team->m_Members) out << " " << member;
        out << " name " << OneLine(team->m_strName) << "\n";
    }
    out << "#reinforcements " << server->GetReinforcementUnits().size() << "\n";
}

// The map editor: its map window, the edited map's name, the sum of its
// terrain heights (a brush stroke changes it; a save and load keeps it) and
// its objects in play.
void ReportMapEditor(CMapEditorAppState& editor, std::ostringstream& out) {
    out << "#screen editor\n";
    CGLMapWindow2* map = editor.GetMapWindow();
    if (map && map->m_hWnd && map->IsWindowVisible()) {
        CRect screen;
        map->GetWindowRect(&screen);
        out << "#map " << screen.left << "," << screen.top << "," << screen.right << "," << screen.bottom << " zoom "
            << map->GetZoom() << "\n";
    }
    CWorldDescServer* world = editor.GetEditedWorld();
    if (!world) return;
    qel::ScopedLock lock(world->GetMutex(), 0);
    if (!lock.IsLocked()) {
        out << "#busy\n";
        return;
    }
    // Summed over the raw cells: this runs after every frame the editor draws.
    const CByteMap& terrain = *world->GetTerrainMap();
    const uint8_t* cells = terrain.GetCells();
    const size_t count = terrain.GetWidth() > 0 && terrain.GetHeight() > 0
                             ? static_cast<size_t>(terrain.GetWidth()) * terrain.GetHeight()
                             : 0;
    const long long heights = cells ? std::accumulate(cells, cells + count, 0LL) : 0;
    int objects = 0;
    for (IWorldPoi* poi : world->GetAllObjects()) objects += !poi->IsRemoved();
    out << "#editor terrain " << heights << " objects " << objects << " name " << OneLine(editor.GetMapName())
        << "\n";
}

}  // namespace

std::string Build() {
    std::ostringstream out;
    out << ShownWindows();
    out << "#boxes " << qel::gui::test::MessageBoxesShown() << "\n";
    if (g_bTutorialActive) out << "#tutorial " << g_nTutorialPage << "\n";
    // The resources report open: its resource, its two columns' totals, and
    // what the units use and the sites yield of them.
    if (const CResourcesDialog2* report = CResourcesDialog2::s_pShown) {
        double units = 0.0, sites = 0.0;
        for (const auto& flow : report->m_Forecast.m_Objects) {
            if (flow.m_pObject->GetKind() == enumPoiUnit) units += flow.m_fCost;
            if (flow.m_pObject->GetKind() == enumPoiResourceSource) sites += flow.m_fGain;
        }
        out << "#report " << qel::WideToUtf8(report->m_strResource) << " " << report->m_dProductionTotal << " "
            << report->m_dConsumptionTotal << " units " << units << " sites " << sites << "\n";
    }
    if (g_pCurrentAppState && g_pCurrentAppState == g_pInitialAppState) out << "#screen menu\n";
    if (auto* game = dynamic_cast<CGameAppState*>(g_pGameAppState)) {
        CWorldDesc* world = game->GetWorldDesc();
        out << "#screen game\n#turn " << (world ? world->GetCurrentTurn() : 0) << " state " << game->m_nTurnState
            << " player " << game->GetLocalPlayer() << "\n";
        // Cities still waiting for the new turn's walk to open their dialogs;
        // "armed" while the walk's timer will open the next one by itself,
        // "open" while a city's dialog is open or on its way.
        constexpr uintptr_t kCityWalkTimer = 19;
        out << "#walk " << game->GetCitiesNeedingOrdersCount()
            << (qel::gui::test::HasTimer(g_pMainDlg, kCityWalkTimer) ? " armed" : "")
            << (g_bCityDialogOpen ? " open" : "") << "\n";
        if (world && world->m_bReplayMode) out << "#replay\n";
        if (auto* own = dynamic_cast<CWorldDescPlayer*>(world)) {
            out << "#stock " << static_cast<long>(own->m_fMoney) << " " << static_cast<long>(own->m_fIron) << " "
                << static_cast<long>(own->m_fOil) << " " << static_cast<long>(own->m_fFood) << "\n";
            // The research under way: points put in, then its name.
            qel::ScopedLock lock(own->GetMutex(), 0);
            if (lock.IsLocked()) {
                const CString current = own->GetCurrentResearch();
                out << "#research " << (current.IsEmpty() ? 0.0f : own->GetResearchPointsInvested(current)) << " "
                    << qel::WideToUtf8(current) << "\n";
            }
        }
        ReportMap(*game, out);
        ReportServerPlayers(out);
        ReportWorldDigest(out);
    }
    if (g_pMapEditorAppState && g_pCurrentAppState == g_pMapEditorAppState) ReportMapEditor(*g_pMapEditorAppState, out);
    return out.str();
}

void WriteIfChanged(const std::string& path) { WriteIfChanged(path, Build()); }

}  // namespace qel::widget_report
