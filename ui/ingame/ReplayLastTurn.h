// CReplayLastTurn: the small position bar with which the player watches the
// last turns again. Linked, it reads and drives the shown world's replay (and
// is the map window's replay control); unlinked, it keeps its own position
// and its owner advances it. Every change of a world's replay time is made
// under a zero-wait try of that world's lock and skipped while it is busy.
#pragma once

#include "mapview/MapWindowSeams.h"
#include "toolkit/BCButton.h"

class CWorldDesc;

class CReplayLastTurn : public CBCButton, public IMapReplayControl {
public:
    // Geometry in bar client coordinates.
    static constexpr int kTrackLeft = 11;
    static constexpr int kTrackRight = 110;
    static constexpr int kButtonLeft = 121;

    CReplayLastTurn();
    ~CReplayLastTurn() override;

    // Set-up after creation: white, background and play images, 20 px high.
    void Setup();
    void SetTurnsToReplay(int turns) { m_nTurnsToReplay = turns; }
    // Makes this the linked bar the map window refreshes and takes its speed from.
    void LinkToWorld();
    // Rebuilds caption and images; true when the images were rebuilt.
    bool UpdateDisplay();
    // Redraws at once when the images changed.
    void Refresh();
    // Seeks to the track position under x, paused.
    void SeekToMouse(int x);
    // The linked world; null means the game screen's shown world.
    void SetWorld(CWorldDesc* world) { m_pWorld = world; }
    CWorldDesc* GetLinkedWorld() const;

    static float GetGameReplaySpeed();
    static void StoreGameReplaySpeed(float speed);

    // IMapReplayControl
    float GetSpeedFactor() const override { return GetGameReplaySpeed(); }
    void RefreshDisplay() override { Refresh(); }

    // The values the display is made of (linked: the world's).
    struct SSpan {
        int turn = 0;          // current turn T
        float time = 0.0f;     // replay time t
        bool playing = false;  // replay flag
        bool paused = true;
        int span = 1;          // R
        int KnobFor(float t) const;
        float TimeAt(int trackPosition) const;
    };
    SSpan ReadSpan() const;
    // Whether a press (and a release) may act: always with a person in the
    // game; with computer players alone only while they cannot be changing the world.
    static bool MayChangeReplay();

    bool m_bReplayLinkedToWorld = false;
    bool m_bDragging = false;
    int m_nLastKnob = -1;        // knob last drawn; -1 none
    bool m_bLastPaused = true;   // paused state last drawn
    int m_nTurnsToReplay = 1;
    bool m_bShowFraction = true; // "%0.2f", else "Turn %1.0f"
    float m_fPosition = 10.0f;   // own replay time
    int m_nEndTurn = 11;         // own current turn
    bool m_bPlaying = true;
    bool m_bPaused = true;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    // Sets replay time and paused flag (linked: on the world, under its try-lock).
    void Apply(bool jump, float time, bool paused);
    CWorldDesc* m_pWorld = nullptr;
    bool m_bPressTaken = false;
};

// The reports panel's bar, for the map window's playback; null when none.
extern CReplayLastTurn* g_pReplayLastTurn;
