/*
 * Times and draws short-lived map effects, and spawns them from compound descriptions.
 * SpawnCompound makes one animation per part and hands it to a world; Start then turns the delay
 * and template length into start and end times on the application clock. Each DrawAt compares the
 * clock with that window, picks a frame and sets the finished mark once the window has passed.
 * Clock, library and authoritative world come through one replaceable services pointer. Templates
 * are looked up by name and are not part of the stored record, so an animation read from a stream
 * finds its template later.
 */
#include "objects/MapAnimation.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "objects/Poi.h"
#include "objects/PoiMobile.h"
#include "objects/WeaponAnimations.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "world/MapDrawing.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

IAnimationServices g_QuietServices;
// Holds a valid object from the start, and the setter swaps null for the quiet one, so
// GetAnimationServices can dereference it unchecked. The atomic covers the pointer, not the
// lifetime: installed services must outlive their use.
std::atomic<IAnimationServices*> g_pServices{&g_QuietServices};

double Clock() { return GetAnimationServices().GetClockSeconds(); }

// Null for an empty name, a missing source or an unknown template; callers must test the result.
CAnimationTemplate* FindTemplate(const CString& name) {
    IAnimationTemplateSource* source = qel::GetAnimationTemplateSource();
    return source && !name.IsEmpty() ? source->FindAnimationTemplate(name) : nullptr;
}

void DrawFrame(IMapDrawing& drawing, const CUnitImageFrame* frame, float x, float y, float alpha) {
    if (!frame) return;
    CSpriteStyle style;
    style.m_fAlpha = alpha;
    drawing.DrawUnitFrame(*frame, x, y, style);
}

// Factory for the class-id registry. A damaged record gives null, so a half-read animation is
// dropped here.
template <class T>
std::unique_ptr<CStreamObject> CreateAnimation(CByteStream& stream, CWorldDesc*) {
    auto animation = std::make_unique<T>();
    if (!animation->Read(stream)) return nullptr;
    return animation;
}

}  // namespace

IAnimationServices& GetAnimationServices() { return *g_pServices.load(); }
void SetAnimationServices(IAnimationServices* services) { g_pServices.store(services ? services : &g_QuietServices); }

// ---- the base ----

void CAnimationBase::Draw() {
    if (IMapDrawing* drawing = GetCurrentMapDrawing()) DrawAt(*drawing, Clock());
}

// The animation's own extra range is added to the viewer's radius: with 50 and 200, a distance of
// 249 is visible and 250 is not.
bool CAnimationBase::IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const {
    return settings.GetDistance(x, y, m_ptPosition.x, m_ptPosition.y) < GetExtraViewRange() + radius;
}

// Field order is the stored format and must match ReadBase.
void CAnimationBase::WriteBase(CByteStream& stream) const {
    stream.WriteFloat(m_fStartGameTime);
    stream.WriteInt32(static_cast<int32_t>(m_uSeenBy));
    stream.WriteInt32(static_cast<int32_t>(m_uSecondPlayers));
    stream.WriteFloat(m_ptPosition.x);
    stream.WriteFloat(m_ptPosition.y);
}

bool CAnimationBase::ReadBase(CByteStream& stream) {
    m_fStartGameTime = stream.GetFloat();
    m_uSeenBy = static_cast<uint32_t>(stream.GetInt32());
    m_uSecondPlayers = static_cast<uint32_t>(stream.GetInt32());
    const float x = stream.GetFloat();
    const float y = stream.GetFloat();
    // NaN or infinity in the position or start time counts as damage. Marking the stream as well
    // as returning false lets callers who look at either one notice.
    if (stream.HasOverrun() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(m_fStartGameTime)) {
        stream.SetOverrun();
        return false;
    }
    SetPosition(x, y);
    return true;
}

// ---- image sequences ----

void CAnimation::Init(const CString& name, float startGameTime, float x, float y) {
    m_fStartGameTime = startGameTime;
    SetPosition(x, y);
    m_strName = name;
    LoadTemplate();
}

int CAnimation::GetDrawLayer() const { return m_pTemplate ? m_pTemplate->GetDrawOrder() : 0; }

void CAnimation::LoadTemplate() { m_pTemplate = FindTemplate(m_strName); }

// With clock 100, delay 2 and a non-cycling length of 3, the window runs from 102 to 107. Without
// a template both clocks keep their old values.
void CAnimation::Start() {
    if (!m_pTemplate) LoadTemplate();
    if (!m_pTemplate) return;
    const double clock = Clock();
    m_dStartClock = clock + m_fDelay;
    m_bFirstFrame = true;
    // The delay counts again at the end: the animation stays active, drawing
    // nothing, for a further delay after its last frame.
    double length = m_pTemplate->GetLength();
    // A cycling template has no natural end, so the duration sets it; a length of 4 with no
    // duration gives 12 seconds.
    if (m_pTemplate->IsCycling()) length = m_fDuration > 0.0f ? m_fDuration : 3.0 * m_pTemplate->GetLength();
    m_dEndClock = m_dStartClock + m_fDelay + length;
}

void CAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (!m_pTemplate) LoadTemplate();
    if (m_pTemplate && IsActive(clock)) {
        // The sound waits for the first draw inside the window, so it follows the delay instead of
        // sounding at Start.
        if (m_bFirstFrame) {
            m_pTemplate->PlaySound();
            m_bFirstFrame = false;
        }
        double alpha = 1.0;
        if (m_pTemplate->IsCycling()) {
            // Fading out is tested first and so wins when a short run overlaps both fades. With a
            // window of 102 to 114, clock 102.25 gives alpha 0.5 and 113.25 gives 0.75.
            if (clock + 1.0 > m_dEndClock)
                alpha = m_dEndClock - clock;  // fading out over the last second
            else if (clock - m_dStartClock < 0.5)
                alpha = 2.0 * (clock - m_dStartClock);  // fading in
        }
        DrawFrame(drawing, m_pTemplate->GetFrameImage(0, clock - m_dStartClock), m_ptPosition.x, m_ptPosition.y,
                  static_cast<float>(alpha));
    }
    // Outside the template test, so an animation whose image is missing still finishes. The end
    // clock is 0 until Start sets it.
    if (m_bAutoFinish && clock > m_dEndClock) m_bFinished = true;
}

// Also forms the tail of a flash record, header included, so a change here alters both stored
// layouts.
void CAnimation::WriteAnimation(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CAnimation);
    stream.WriteAnsiString(m_strName);
    stream.WriteFloat(m_fDelay);
    stream.WriteFloat(m_fExtraViewRange);
    stream.WriteFloat(m_fDuration);
    WriteBase(stream);
}

bool CAnimation::ReadAnimation(CByteStream& stream) {
    stream.SkipClassId(ClassId::CAnimation);
    stream.ReadAnsiString(m_strName);
    m_fDelay = stream.GetFloat();
    m_fExtraViewRange = stream.GetFloat();
    m_fDuration = stream.GetFloat();
    // The base part comes last, and its check decides the result for the whole record.
    return ReadBase(stream);
}

void CAnimation::Write(CByteStream& stream) const { WriteAnimation(stream); }
bool CAnimation::Read(CByteStream& stream) { return ReadAnimation(stream); }

// ---- flashes ----

void CFlashAnimation::InitFlash(const CString& name, float duration, float size, float startGameTime, float x,
                                float y) {
    m_fFlashDuration = duration;
    m_fSize = size;
    // The 1 added here and the 11 taken off in DrawAt place the image 10 above the given y: 200 is
    // stored as 201 and drawn at 190.
    Init(name, startGameTime, x, y + 1.0f);
}

void CFlashAnimation::Start() {
    if (!m_pTemplate) LoadTemplate();
    if (!m_pTemplate) return;
    const double clock = Clock();
    m_dStartClock = clock;  // a flash's delay is kept but not used
    m_dEndClock = clock + m_fFlashDuration;
    m_bFirstFrame = true;
    // A cycling template replaces the end set from the flash duration with three template lengths.
    if (m_pTemplate->IsCycling()) m_dEndClock = clock + 3.0 * m_pTemplate->GetLength();
}

// Draws one still frame whose opacity falls with the square of the remaining time: 1 second into a
// 4-second flash, fade is 0.75 and alpha 0.5625. The template is not looked up here, so Start must
// have found it. The end clock test keeps a flash that has not started from being marked finished.
void CFlashAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (m_pTemplate && IsActive(clock)) {
        double fade = 1.0;
        if (m_fFlashDuration > 0.0f) fade = 1.0 - (clock - m_dStartClock) / m_fFlashDuration;
        if (const CUnitImageFrame* frame = m_pTemplate->GetFrameImage(0, 0.0))
            drawing.DrawUnitFrameStretched(*frame, m_ptPosition.x, m_ptPosition.y - 11.0f, 1.5f * m_fSize, m_fSize,
                                           static_cast<float>(fade * fade));
    }
    // A faded flash is taken away like any finished animation.
    if (m_dEndClock > 0.0 && clock > m_dEndClock) m_bFinished = true;
}

// Two nested records: the flash's header, version and fields, then a complete CAnimation record
// with its own header. Read must follow the same order.
void CFlashAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CFlashAnimation);
    stream.WriteByte(1);
    stream.WriteInt32(m_iDrawOrder);
    stream.WriteFloat(m_fFlashDuration);
    stream.WriteFloat(m_fSize);
    WriteAnimation(stream);
}

bool CFlashAnimation::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CFlashAnimation);
    stream.GetByte();  // version
    m_iDrawOrder = stream.GetInt32();
    m_fFlashDuration = stream.GetFloat();
    m_fSize = stream.GetFloat();
    return ReadAnimation(stream);
}

// ---- smoke ----

void CSmokePuff::Init(double startClock, float x, float y, float height) {
    // Sets the window directly, so a puff needs no Start call; startClock is application clock
    // time, not game time.
    m_dStartClock = startClock;
    m_dEndClock = startClock + 5.0;
    SetPosition(x, y);
    m_fHeight = height;
    // The image must be loaded before the lookup below can be expected to find it.
    if (CAnimationLibrary* library = GetAnimationServices().GetAnimationLibrary())
        library->EnsureLoaded(L"Image-SmokePuff1");
    m_pTemplate = FindTemplate(L"Image-SmokePuff1");
}

// The height is subtracted at drawing, leaving the stored position at the base of the smoke, from
// which visibility is measured.
void CSmokePuff::DrawAt(IMapDrawing& drawing, double clock) {
    if (m_pTemplate && IsActive(clock))
        DrawFrame(drawing, m_pTemplate->GetFrameImage(0, clock - m_dStartClock), m_ptPosition.x,
                  m_ptPosition.y - m_fHeight, 1.0f);
    if (clock > m_dEndClock) m_bFinished = true;
}

// Must run before stored animations are read, since the reader finds their factories by class id.
void RegisterMapAnimationClasses() {
    RegisterClassId(ClassId::CAnimation, &CreateAnimation<CAnimation>);
    RegisterClassId(ClassId::CFlashAnimation, &CreateAnimation<CFlashAnimation>);
    RegisterWeaponAnimationClasses();
}

// ---- spawning compounds ----

int SpawnCompound(CAnimationLibrary& library, int owner, bool queueOnly, CWorldDesc& world, CPoi* target, float x,
                  float y, const CString& name, float startGameTime) {
    // A target's position replaces the x and y passed in.
    if (target) target->GetPosition(x, y);
    const CCompoundAnimationDesc* asked = name.IsEmpty() ? nullptr : library.FindCompound(name);
    if (!asked) return 0;
    // Taken from the description asked for, even when a land or water variant supplies the parts.
    const float extraViewRange = asked->m_fExtraViewRange;
    const CCompoundAnimationDesc* desc = asked;
    // Offsets and aim-ahead add up from hop to hop, and land or water is judged at the shifted
    // point. An aim-ahead of 2 with velocity (3, 0) moves x by 6.
    for (int hop = 1;; ++hop) {
        const auto [dx, dy] = desc->PickOffset();
        x += static_cast<float>(dx);
        y += static_cast<float>(dy);
        if (desc->m_fAimAhead != 0.0f) {
            if (const auto* mobile = dynamic_cast<const CPoiMobile*>(target)) {
                float since = 0.0f, vx = 0.0f, vy = 0.0f;
                mobile->GetMotion(since, vx, vy);
                x += desc->m_fAimAhead * vx;
                y += desc->m_fAimAhead * vy;
            }
        }
        if (desc->m_strIfOnLand.IsEmpty() && desc->m_strIfOnWater.IsEmpty()) break;
        const bool land = world.IsLandNear(static_cast<int>(x / 4.0f), static_cast<int>(y / 4.0f), 1, 1);
        const CString& next = land ? desc->m_strIfOnLand : desc->m_strIfOnWater;
        const CCompoundAnimationDesc* variant = next.IsEmpty() ? nullptr : library.FindCompound(next);
        // Without a usable variant, the current description's own parts are spawned.
        if (!variant) break;
        desc = variant;
        // Stops variants that name each other from looping forever. The fifth variant supplies its
        // parts, but its own offset is not applied.
        if (hop == 5) break;
    }

    int made = 0;
    for (const auto& part : desc->m_parts) {
        const float px = x + part->m_fOffsetX, py = y + part->m_fOffsetY;
        std::unique_ptr<CAnimation> animation;
        if (part->m_strName == L"Image-Flash" || part->m_strName == L"Image-FlashSmall") {
            auto flash = std::make_unique<CFlashAnimation>();
            flash->InitFlash(part->m_strName, part->m_fDuration, part->m_fSize, world.GetCurrentTime(), px, py);
            flash->SetDrawOrder(part->m_iDrawOrder);
            animation = std::move(flash);
        } else {
            animation = std::make_unique<CAnimation>();
            animation->Init(part->m_strName, startGameTime, px, py);
            animation->m_fDuration = part->m_fDuration;
        }
        // Parts are staggered by delay, counted from Start on the application clock; a flash
        // ignores it.
        animation->m_fDelay = part->m_fStartTime;
        animation->m_fExtraViewRange = extraViewRange;
        // Owner 3 sets bit 3; the mask keeps the shift below 32, as a larger one would be
        // undefined.
        if (owner > 0) animation->m_uSeenBy |= 1u << (static_cast<unsigned>(owner) & 31u);
        // Taken before the move empties the unique_ptr; Start below relies on the world keeping
        // the object alive.
        CAnimation* started = animation.get();
        if (!queueOnly) {
            animation->m_bAutoFinish = true;
            animation->AttachToMapWorld(&world);
        }
        world.AddAnimation(std::move(animation));
        // Queued animations skip this: OnStartReached calls their Start when the world's time
        // comes.
        if (!queueOnly) started->Start();
        ++made;
    }
    return made;
}

int SpawnAnimation(int owner, CPoi* target, float x, float y, const CString& name, float startGameTime) {
    IAnimationServices& services = GetAnimationServices();
    CAnimationLibrary* library = services.GetAnimationLibrary();
    CWorldDesc* world = services.GetAuthoritativeWorld();
    // A client has no authoritative world, so nothing is spawned there and the result is 0.
    if (!library || !world) return 0;
    return SpawnCompound(*library, owner, true, *world, target, x, y, name, startGameTime);
}

int SpawnAnimationInWorld(CWorldDesc& world, CPoi* target, float x, float y, const CString& name) {
    CAnimationLibrary* library = GetAnimationServices().GetAnimationLibrary();
    if (!library) return 0;
    // Owner 0 adds no player to the seen-by mask, and the parts start at once.
    return SpawnCompound(*library, 0, false, world, target, x, y, name, 0.0f);
}
