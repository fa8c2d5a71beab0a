/*
 * Shows and controls the replay of the last turns on a small track with a play/pause button.
 * ReadSpan gathers turn, time and flags from the linked world or from the bar's own fields;
 * UpdateDisplay draws from that, and mouse input goes through TrackPosition and TimeAt to Apply,
 * which writes back to the same source. Presses and releases act only when MayChangeReplay agrees,
 * and a linked world is changed only while its lock is held.
 */
#include "ui/ingame/ReplayLastTurn.h"

#include <algorithm>
#include <cmath>

#include "ai/AIPlayerManager.h"
#include "app/CommonState.h"
#include "app/Preferences.h"
#include "core/LanguageTable.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

CReplayLastTurn* g_pReplayLastTurn = nullptr;

namespace {
const wchar_t* const kBackground = L"Data\\Images\\UI-ReplayTurn.bmp";
const wchar_t* const kKnob = L"Data\\Images\\UI-ReplayTurn-Thumb.bmp";
const wchar_t* const kPlay = L"Data\\Images\\UI-ReplayTurn-Play.bmp";
const wchar_t* const kPause = L"Data\\Images\\UI-ReplayTurn-Pause.bmp";

// Track position 0..99 under x; -1 on the play/pause button.
int TrackPosition(int x) {
    // The gap between track and button counts as the track's end: x = 50 gives 39, x = 115 gives
    // 99 and x = 5 gives 0.
    if (x >= CReplayLastTurn::kButtonLeft) return -1;
    if (x > CReplayLastTurn::kTrackRight) return 99;
    return std::max(x - CReplayLastTurn::kTrackLeft, 0);
}
}  // namespace

int CReplayLastTurn::SSpan::KnobFor(float t) const {
    // At turn 11 with a span of 5 the track starts at turn 6, so t = 8.5 gives 2.5 / 5 * 101, cut
    // to knob 50. Times before the start stay at 0.
    const float p = std::max(t - static_cast<float>(turn - span), 0.0f);
    return static_cast<int>(p / static_cast<float>(span) * 101.0f);
}

float CReplayLastTurn::SSpan::TimeAt(int v) const {
    // The inverse of KnobFor, near enough: position 50 at turn 11 with a span of 5 gives 2.5 + 6 =
    // 8.5. The start never falls below turn 1. Since the track ends at 99, a seek past turn 1
    // stays short of the current turn, and UpdateDisplay still sees a running replay.
    return static_cast<float>(v) * static_cast<float>(span) / 100.0f + static_cast<float>(std::max(turn - span, 1));
}

CReplayLastTurn::CReplayLastTurn() = default;

CReplayLastTurn::~CReplayLastTurn() {
    // Each pointer on its own: an owner may have let go of the first already,
    // and the map window would play on through a freed bar.
    if (g_pReplayLastTurn == this) g_pReplayLastTurn = nullptr;
    if (GetMapReplayControl() == this) SetMapReplayControl(nullptr);
}

void CReplayLastTurn::LinkToWorld() {
    m_bReplayLinkedToWorld = true;
    g_pReplayLastTurn = this;
    SetMapReplayControl(this);
}

void CReplayLastTurn::Setup() {
    m_crBackground = RGB(255, 255, 255);
    m_nCaptionX = 20;
    m_nCaptionY = 4;
    m_nPressedOffsetX = 0;
    m_nPressedOffsetY = 0;
    AddImage(InGamePicture(kBackground), 3, 1, kMagenta, FALSE);
    AddImage(InGamePicture(kPlay), 123, 1, kMagenta, FALSE);
    SetHeight(20);
}

CWorldDesc* CReplayLastTurn::GetLinkedWorld() const {
    if (m_pWorld) return m_pWorld;
    return g_pInGameScreen ? g_pInGameScreen->GetWorldDesc() : nullptr;
}

CReplayLastTurn::SSpan CReplayLastTurn::ReadSpan() const {
    SSpan s;
    if (m_bReplayLinkedToWorld) {
        // Without a world the defaults of SSpan remain, which read as turn 0 and not playing.
        if (const CWorldDesc* world = GetLinkedWorld()) {
            s.turn = world->GetCurrentTurn();
            s.time = world->GetReplayTime();
            s.playing = world->m_bReplayMode;
            s.paused = world->m_bReplayPaused;
        }
    } else {
        s.turn = m_nEndTurn;
        s.time = m_fPosition;
        s.playing = m_bPlaying;
        s.paused = m_bPaused;
    }
    // Cuts the wanted range to the turns that exist: 1000000 at turn 11 becomes 10, so the replay
    // begins at turn 1. The inner maximum keeps the limit at 1 or more in the first turn.
    s.span = std::min(m_nTurnsToReplay, std::max(s.turn - 1, 1));
    return s;
}

bool CReplayLastTurn::UpdateDisplay() {
    const SSpan s = ReadSpan();
    ClearTexts();
    bool textChanged = false;
    bool active = s.playing;
    // Once the replay time has caught up with the current turn there is nothing left to show, so
    // the bar looks idle even while the replay flag is still set.
    if (static_cast<float>(s.turn) > s.time) {
        CString caption;
        // The whole-turn caption is truncated first, because the format would round: at time 7.6
        // it must still read turn 7, not 8.
        if (m_bShowFraction)
            caption.Format(L"%0.2f", static_cast<double>(s.time));
        else
            caption.Format(GetLanguageText(1105, L"Turn %1.0f").GetString(), std::trunc(static_cast<double>(s.time)));
        AddText(caption, 6, 4);
        textChanged = true;
    } else {
        active = false;
    }
    const int knob = active ? s.KnobFor(s.time) : -1;
    // Images are rebuilt only when the knob or the pause state differs from what was last drawn.
    // The caption can change without either, so it gets a repaint of its own.
    if (knob == m_nLastKnob && s.paused == m_bLastPaused) {
        if (textChanged && GetSafeHwnd()) Invalidate(FALSE);
        return false;
    }
    m_nLastKnob = knob;
    m_bLastPaused = s.paused;
    ClearImages();
    AddImage(InGamePicture(kBackground), 3, 1, kMagenta, FALSE);
    if (active) {
        AddImage(InGamePicture(kKnob), knob + 5, 3, kMagenta, FALSE);
        AddImage(InGamePicture(s.paused ? kPlay : kPause), 123, 1, kMagenta, FALSE);
        if (GetSafeHwnd()) SetWindowText(L"");
    } else {
        AddImage(InGamePicture(kPlay), 123, 1, kMagenta, FALSE);
    }
    if (textChanged && GetSafeHwnd()) Invalidate(FALSE);
    return true;
}

void CReplayLastTurn::Refresh() {
    if (!UpdateDisplay() || !GetSafeHwnd()) return;
    Invalidate(TRUE);
    // Paints now instead of waiting for the next paint message, so the knob keeps up while other
    // messages are queued.
    UpdateWindow();
}

void CReplayLastTurn::Apply(bool jump, float time, bool paused) {
    const SSpan s = ReadSpan();
    if (!m_bReplayLinkedToWorld) {
        m_bPlaying = true;
        // In the first turn there is no past to show, so the time and the pause flag are left
        // alone.
        if (s.turn > 1) {
            if (jump) m_fPosition = time;
            m_bPaused = paused;
        }
        return;
    }
    CWorldDesc* world = GetLinkedWorld();
    if (!world) return;
    // The turn server or a client update may hold the world: seek another time.
    qel::ScopedLock lock(world->GetMutex(), 0);
    if (!lock.IsLocked()) return;
    // Replay mode goes on before the seek, so a world that was showing the present enters the
    // replay first.
    if (!world->m_bReplayMode) world->SetReplayMode(true);
    if (s.turn > 1) {
        if (jump) world->AdvanceTime(true, time);
        world->m_bReplayPaused = paused;
    }
}

void CReplayLastTurn::SeekToMouse(int x) {
    const int v = TrackPosition(x);
    // Dragging onto the play/pause button does not seek; the release decides what happens there.
    if (v < 0) return;
    const SSpan s = ReadSpan();
    Apply(true, s.TimeAt(v), true);
    UpdateDisplay();
}

bool CReplayLastTurn::MayChangeReplay() {
    if (!g_pCommonState) return true;
    const CWorldBuildDesc* settings = g_pCommonState->GetWorldBuildDesc();
    if (!settings || settings->GetHumanPlayerCount() > 0) return true;
    // With computer players alone, a change needs the server's world here, and then either a
    // paused, idle manager or turns handed in by all of them.
    if (!g_pCommonState->GetServerWorld()) return false;
    const CAIPlayerManager& ai = g_pCommonState->GetAIPlayerManager();
    const bool pausedAndIdle = ai.IsPaused() && ai.IsIdle();
    return pausedAndIdle || ai.HaveAllAIPlayersSubmitted();
}

void CReplayLastTurn::OnLButtonDown(UINT flags, CPoint point) {
    m_bPressTaken = MayChangeReplay();
    // A refused press does not reach the base button either, and the flag makes the matching
    // release do nothing.
    if (!m_bPressTaken) return;
    m_bDragging = true;
    if (ReadSpan().playing) SeekToMouse(point.x);
    CBCButton::OnLButtonDown(flags, point);
}

void CReplayLastTurn::OnMouseMove(UINT flags, CPoint point) {
    if (m_bDragging) SeekToMouse(point.x);
    CBCButton::OnMouseMove(flags, point);
}

void CReplayLastTurn::OnLButtonUp(UINT flags, CPoint point) {
    m_bDragging = false;
    // The release is gated like the press: it would change the world as much.
    const bool taken = m_bPressTaken && MayChangeReplay();
    m_bPressTaken = false;
    if (taken) {
        const SSpan s = ReadSpan();
        int knob = 0;
        bool paused = false;
        bool toggle = false;
        // If nothing plays, a release anywhere starts the replay, running, from the start of the
        // span. If it plays, a release on the button only flips the pause, while one on the track
        // seeks there and pauses.
        if (s.playing) {
            const int v = TrackPosition(point.x);
            if (v < 0) {
                toggle = true;
                paused = !s.paused;
            } else {
                knob = v;
                paused = true;
            }
        }
        // Toggling passes no jump, so the time of knob 0 computed here is ignored and the replay
        // goes on from where it stood.
        Apply(!toggle, s.TimeAt(knob), paused);
        if (!m_bReplayLinkedToWorld) m_bPaused = paused;  // also at turn 1
        UpdateDisplay();
    }
    CBCButton::OnLButtonUp(flags, point);
}

float CReplayLastTurn::GetGameReplaySpeed() { return g_pPreferences ? g_pPreferences->GetGameReplaySpeed() : 1.0f; }

void CReplayLastTurn::StoreGameReplaySpeed(float speed) {
    if (g_pPreferences) g_pPreferences->SetGameReplaySpeed(speed);
}
