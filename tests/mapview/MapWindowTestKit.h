// A small world for the map window's tests, an object that can be
// selected, and recording stand-ins for the window's neighbours.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mapview/GLMapWindow2.h"
#include "mapview/TerrainTextures.h"
#include "mapview/gl/GLTexture.h"
#include "platform/gui/TestApi.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace qel::mapview::test {

// A 640 x 480 map window without scroll bars filling a frame of its own.
inline void CreateMapInFrame(CWnd& frame, CGLMapWindow2& map, IMapApplication& app, IViewBuilderFactory& builders) {
    // The frame is created first because the map's Create needs it as parent, and both get the
    // same 640 x 480 rectangle so the map covers the frame exactly.
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // The application, the scroll bar flag and the builder factory are set before Create, so
    // whatever runs during window creation already sees them. The map keeps plain pointers to app
    // and builders; the caller owns both and must keep them alive while the map uses them.
    map.m_pApplication = &app;
    map.m_bNoScrollBars = true;
    map.m_pViewBuilders = &builders;
    map.Create(CRect(0, 0, 640, 480), &frame);
}

// One timer period: timer 1014 draws a frame. Gives the frames presented.
inline int TickMapWindow(CGLMapWindow2& map) {
    // The count is taken as a difference, so frames from earlier ticks don't matter: 7 before and
    // 8 after gives 1, and a period in which nothing is presented gives 0.
    const int before = map.m_nFramesPresented;
    qel::gui::test::AdvanceClock(CGLMapWindow2::kFramePeriodMs);
    return map.m_nFramesPresented - before;
}

// The window's frame as <name>.png in QEL_SCREENSHOT_DIR, when that is set.
inline void SaveScreenshot(const std::string& name) {
    // With the variable unset, getenv gives null and nothing is written or checked. With it set to
    // "shots", the name "minimap" becomes "shots/minimap.png"; a failed save marks the test as
    // failed but lets it run on.
    if (const char* dir = std::getenv("QEL_SCREENSHOT_DIR")) {
        EXPECT_TRUE(qel::gui::test::SaveFramePng(std::string(dir) + "/" + name + ".png"));
    }
}

// Every kind of ground drawn in one flat colour.
inline void FillTerrainTextures(uint8_t r, uint8_t g, uint8_t b) {
    CGLTexture flat;
    flat.Init(256, 256);
    flat.Fill(r, g, b, 255);
    // Each kind from 0 to kCount - 1 gets the same image, so a pixel's colour no longer depends on
    // which ground lies under it.
    for (int k = 0; k < CTerrainTextures::kCount; ++k)
        TerrainTextures().Set(static_cast<CTerrainTextures::EKind>(k), &flat);
}

// Position and selection are fixed at construction; a test that needs the other state makes
// another object.
class CSelectablePoi : public IWorldPoi {
public:
    CSelectablePoi(float x, float y, bool selected) : m_fX(x), m_fY(y), m_bSelected(selected) {}
    int GetKind() const override { return enumPoiCity; }
    void GetPosition(float& x, float& y) const override {
        x = m_fX;
        y = m_fY;
    }
    bool IsSelected() const override { return m_bSelected; }

private:
    float m_fX, m_fY;
    bool m_bSelected;
};

// A world of width x height units with its settings.
// A world shown as one player sees it (0: the god's-eye view).
class CViewedTestWorld : public CWorldDesc {
public:
    using CWorldDesc::CWorldDesc;
    // Read afresh on each call, so a test can switch the viewing player on an existing world by
    // setting m_nViewer.
    int GetViewPlayer() const override { return m_nViewer; }
    int m_nViewer = 0;
};

// Bundles a world with the settings it was built from. The world is given the address of the
// settings member, so an instance should stay where it was constructed.
struct CTestWorld {
    CTestWorld(int width, int height, bool wrapX, bool wrapY) {
        // Size and wrapping are filled in before the world is constructed from them, and the grids
        // are created last.
        settings.SetWorldSize(width, height);
        settings.m_bWrapX = wrapX;
        settings.m_bWrapY = wrapY;
        auto made = std::make_unique<CViewedTestWorld>(&settings, false);
        // Taken before the move, which leaves made empty. It keeps the derived type, so tests can
        // reach m_nViewer, which the base pointer in world doesn't offer.
        viewed = made.get();
        world = std::move(made);
        world->CreateGrids();
    }
    // Declared before world: members are destroyed in reverse order, so the settings outlive the
    // world that was given their address.
    CWorldBuildDesc settings;
    std::unique_ptr<CWorldDesc> world;
    CViewedTestWorld* viewed = nullptr;
};

// The application's part with a running time the test sets.
class CTestApplication : public IMapApplication {
public:
    // Hands back the stored value without advancing it, so time stands still between calls until
    // the test changes m_dTime.
    double UpdateRunningTime() override { return m_dTime; }
    // This flag and the skip count below are returned by reference, so what the caller writes
    // lands in the fields, where a test can set or inspect it.
    bool& SuspendMapDrawingFlag() override { return m_bSuspend; }
    int& MapFramesToSkip() override { return m_nSkip; }
    double m_dTime = 1.0;
    bool m_bSuspend = false;
    int m_nSkip = 0;
};

// Everything the frame tells its neighbours, in order.
using CLog = std::vector<std::string>;

// Several recorders write to one log held by reference, so entries keep their order across
// objects; the name prefix tells two minimaps apart.
class CRecordingMinimap : public IMapMinimap {
public:
    CRecordingMinimap(CLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void SetView(int w, int h, bool, bool, float cx, float cy, float, float) override {
        // The centre is logged in rounded thousandths to keep float noise out of the text: 1000 x
        // 500 with centre 0.5, 0.25 gives "SetView 1000x500 500,250" after the name. The wrap
        // flags and view size are not logged.
        m_log.push_back(m_name + ".SetView " + std::to_string(w) + "x" + std::to_string(h) + " " +
                        std::to_string(std::lround(cx * 1000)) + "," + std::to_string(std::lround(cy * 1000)));
    }
    void Refresh(bool changed) override { m_log.push_back(m_name + ".Refresh " + (changed ? "changed" : "same")); }

private:
    CLog& m_log;
    std::string m_name;
};

class CRecordingReplay : public IMapReplayControl {
public:
    explicit CRecordingReplay(CLog& log) : m_log(log) {}
    float GetSpeedFactor() const override { return m_fFactor; }
    void RefreshDisplay() override { m_log.push_back("Replay.Refresh"); }
    float m_fFactor = 1.0f;

private:
    CLog& m_log;
};

// Questions are answered from public fields the test sets and leave no log entry, while
// notifications are logged.
class CRecordingGameState : public IMapGameState {
public:
    CRecordingGameState(CLog& log, const CWorldBuildDesc* settings)
        : m_log(log), m_pSettings(settings), m_GameMinimap(log, "GameMinimap"), m_EditorMinimap(log, "EditorMinimap"),
          m_Replay(log) {}
    const CWorldBuildDesc* GetSettings() const override { return m_pSettings; }
    bool IsWorldNotReady(const CWorldDesc&) const override { return m_bNotReady; }
    float GetReplayEndTime(const CWorldDesc&) const override { return m_fReplayEnd; }
    void OnObjectsFrameTime(CWorldDesc&, uint32_t ms) override { m_log.push_back("Tick " + std::to_string(ms)); }
    void UpdateReplayPositions(CWorldDesc&) override { m_log.push_back("ReplayPositions"); }
    // m_bScreens switches both minimaps together; by default both are null, so a test must set it
    // to see any minimap entries.
    IMapMinimap* GetGameScreenMinimap() override { return m_bScreens ? &m_GameMinimap : nullptr; }
    IMapMinimap* GetMapEditorMinimap() override { return m_bScreens ? &m_EditorMinimap : nullptr; }
    void InvalidateTurnButton() override { m_log.push_back("TurnButton"); }
    IMapReplayControl* GetReplayControl() override { return m_bReplayControl ? &m_Replay : nullptr; }
    void RedrawUnitBar() override { m_log.push_back("UnitBar"); }

    CLog& m_log;
    const CWorldBuildDesc* m_pSettings;
    bool m_bNotReady = false;
    bool m_bScreens = false;
    bool m_bReplayControl = false;
    float m_fReplayEnd = -1.0f;
    CRecordingMinimap m_GameMinimap, m_EditorMinimap;
    CRecordingReplay m_Replay;
};

class CRecordingViewBuilder : public IViewBuilder {
public:
    explicit CRecordingViewBuilder(CLog& log) : m_log(log) {}
    // The destructor logs too, so a test can see when a builder is dropped relative to other
    // calls. The log must therefore outlive every builder.
    ~CRecordingViewBuilder() override { m_log.push_back("Builder.End"); }
    void RedrawAll() override { m_log.push_back("RedrawAll"); }
    void RedrawCells(int x0, int x1, int y0, int y1) override {
        m_log.push_back("RedrawCells " + std::to_string(x0) + " " + std::to_string(x1) + " " + std::to_string(y0) +
                        " " + std::to_string(y1));
    }
    void RecalculateAndRedrawVisibility(bool incremental) override {
        m_log.push_back(std::string("Visibility ") + (incremental ? "incremental" : "full"));
    }
    void DrawMinimapBitmap(IMapMinimap&) override { m_log.push_back("MinimapBitmap"); }
    void SetView(int cx, int cy, float, float) override {
        m_log.push_back("SetView " + std::to_string(cx) + "," + std::to_string(cy));
    }
    // Only whether there is an object is logged, not which one.
    void SetHoveredObject(IWorldPoi* object) override { m_log.push_back(object ? "Hover object" : "Hover none"); }
    void DrawOverlays(const CRect& band) override {
        m_log.push_back("Overlays " + std::to_string(band.left) + "," + std::to_string(band.top) + "," +
                        std::to_string(band.right) + "," + std::to_string(band.bottom));
    }

private:
    CLog& m_log;
};

class CRecordingBuilders : public IViewBuilderFactory {
public:
    explicit CRecordingBuilders(CLog& log) : m_log(log) {}
    std::unique_ptr<IViewBuilder> MakeViewBuilder(const SViewBuilderArgs& a) override {
        m_log.push_back("Builder " + std::to_string(a.view.left) + "," + std::to_string(a.view.top) + "," +
                        std::to_string(a.view.right) + "," + std::to_string(a.view.bottom));
        // The caller owns the new builder. It refers to the log and not to this factory, so it may
        // outlive the factory.
        return std::make_unique<CRecordingViewBuilder>(m_log);
    }

private:
    CLog& m_log;
};

}  // namespace qel::mapview::test
