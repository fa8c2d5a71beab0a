/*
 * Draws the map's figures with OpenGL: sprites, flags, unit frames, labels, lines, ellipses and
 * the missile marker. Small pictures, labels and plain squares go onto shared atlas pages and are
 * gathered as quads; larger ones get a texture of their own. Line and marker drawing goes straight
 * to OpenGL and therefore calls FlushQuads first. Pictures and texts are kept in function-level
 * caches, filled at first use, and a stale atlas slot is placed again when next drawn. On a
 * wrapping world, figures are repeated across the edges.
 */
#include "mapview/GLMapDrawing.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mapview/ViewBuilder.h"
#include "mapview/gl/GLDraw.h"
#include "mapview/gl/GLSprite.h"
#include "mapview/gl/GLTexture.h"
#include "mapview/gl/SpriteAtlas.h"
#include "mapview/images/AppImages.h"
#include "platform/gui/Font.h"
#include "platform/gui/WindowSystem.h"
#include "rules/MissileMarker.h"
#include "rules/UnitImageFrame.h"
#include "toolkit/BCButton.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

using qel::mapgl::Tint;

namespace {

// Lets a CGLTexture be handed out through the IMapTexture interface; RenderLabelText fills
// m_Texture directly.
class CGLMapTexture : public IMapTexture {
public:
    void DrawWrapped(float x, float y, const CDrawColour& c, float alpha) override {
        m_Texture.DrawWrapped(x, y, Tint{c.m_fRed, c.m_fGreen, c.m_fBlue}, alpha);
    }
    CGLTexture m_Texture;
};

// The application's label fonts, smallest first.
CFont* LabelFont(int sizeClass) {
    static CFont fonts[4];
    static bool made = false;
    if (!made) {
        const int heights[4] = {-12, -16, -22, -30};
        for (int i = 0; i < 4; ++i) fonts[i].CreateFont(heights[i], 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
        made = true;
    }
    return &fonts[std::clamp(sizeClass, 1, 4) - 1];
}

// Loaded once at the first call. The sprite is never deleted, so its destructor does not run at
// program exit, when the drawing context may be gone.
CGLSprite& BorderMark() {
    static CGLSprite* sprite = [] {
        auto* s = new CGLSprite;
        s->Load(CString(L"Data\\Images\\NationalBorder.bmp"), 0xFF00FF, 1, 1);
        return s;
    }();
    return *sprite;
}

// The sprite of a kind and value, loaded at its first draw; null for kinds
// without a file of their own.
CGLSprite* SpriteFor(const CMapSprite& s) {
    static std::map<std::pair<int, int>, std::unique_ptr<CGLSprite>> sprites;
    // Stays 0 for kinds whose picture does not depend on the value, so they share one cache entry.
    // Clamping also keeps the arrow's file number within 00 to 15: a value of 20 loads the picture
    // of 15.
    int value = 0;
    switch (s.m_kind) {
        case EMapSprite::DirectionArrow: value = std::clamp(s.m_iValue, 0, 15); break;
        case EMapSprite::PathDot: value = std::clamp(s.m_iValue, 0, 2); break;
        default: break;
    }
    const auto key = std::make_pair(static_cast<int>(s.m_kind), value);
    auto found = sprites.find(key);
    if (found != sprites.end()) return found->second.get();
    auto sprite = std::make_unique<CGLSprite>();
    switch (s.m_kind) {
        case EMapSprite::Selection: sprite->LoadBlackAndMask(CString(L"Data\\Images\\Selection-0000"), 24, 18); break;
        case EMapSprite::DirectionArrow:
            sprite->LoadBlackAndMask(FormatString(L"Data\\Images\\DirectionArrow-00%02d", value), 48, 36);
            break;
        case EMapSprite::CombatMark:
            sprite->Load(CString(L"Data\\Images\\Combat1.bmp"), 0xFF00FF, CGLSprite::kCentre, CGLSprite::kCentre);
            break;
        case EMapSprite::NeutralFlag: sprite->LoadPng(CString(L"Data\\Images\\FlagNeutral"), 0, 0); break;
        case EMapSprite::PathDot:
            sprite->Load(CString(L"Data\\Images\\MI-MovementNode-White.bmp"), 0xFF00FF, 4, 4);
            break;
        case EMapSprite::MoveMarker:
            sprite->LoadBlackAndMask(CString(L"Data\\Images\\Checkpoint"), CGLSprite::kCentre, CGLSprite::kCentre);
            break;
        // The null is cached as well, so later calls for such a kind end at the lookup above.
        default: sprite.reset(); break;
    }
    CGLSprite* raw = sprite.get();
    sprites[key] = std::move(sprite);
    return raw;
}

// A frame's pixels as a texture, made once per frame and size.
CGLTexture* TextureFor(const CUnitImageFrame& frame) {
    struct SEntry {
        int width = 0, height = 0;
        std::unique_ptr<CGLTexture> texture;
    };
    static std::map<const CUnitImageFrame*, SEntry> textures;
    const int w = frame.GetImageWidth(), h = frame.GetImageHeight();
    if (!frame.HasPixels() || w <= 0 || h <= 0 || frame.GetPixels().size() < static_cast<size_t>(w) * h * 4)
        return nullptr;
    SEntry& e = textures[&frame];
    if (!e.texture || e.width != w || e.height != h) {
        // Clearing also destroys the entry that e refers to, so the code looks the frame up again
        // as fresh and must not touch e from here on.
        if (textures.size() > 4096) textures.clear();  // frames come and go with unit images
        SEntry& fresh = textures[&frame];
        fresh.width = w;
        fresh.height = h;
        fresh.texture = std::make_unique<CGLTexture>();
        fresh.texture->Init(w, h);
        const std::vector<uint8_t>& px = frame.GetPixels();  // rows bottom-up
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Turns the rows over: with a height of 3, texture row 0 reads frame row 2. The
                // frame holds red, green, blue and alpha, while SetPixel takes blue first, hence
                // the swapped order below.
                const uint8_t* p = &px[(static_cast<size_t>(h - 1 - y) * w + x) * 4];
                const uint8_t bgr[3] = {p[2], p[1], p[0]};
                fresh.texture->SetPixel(x, y, bgr);
                fresh.texture->SetAlpha(x, y, p[3]);
            }
        fresh.texture->SetAnchor(frame.GetAnchorX(), frame.GetAnchorY());
        return fresh.texture.get();
    }
    return e.texture.get();
}

// A small frame's pixels on a shared page, placed once per frame and size;
// null for a frame too large for one (it gets a texture of its own).
const qel::mapgl::SAtlasSlot* SlotFor(const CUnitImageFrame& frame) {
    struct SEntry {
        int width = 0, height = 0;
        qel::mapgl::SAtlasSlot slot;
    };
    static std::map<const CUnitImageFrame*, SEntry> slots;
    const int w = frame.GetImageWidth(), h = frame.GetImageHeight();
    if (!qel::mapgl::FitsSpriteAtlas(w, h) || !frame.HasPixels() ||
        frame.GetPixels().size() < static_cast<size_t>(w) * h * 4)
        return nullptr;
    SEntry& e = slots[&frame];
    // Three reasons to place the pixels again: a new entry or one whose page is no longer current,
    // a changed width, and a changed height.
    if (!qel::mapgl::IsSpriteAtlasSlotCurrent(e.slot) || e.width != w || e.height != h) {
        if (slots.size() > 4096) {
            // Frames come and go with unit images.
            for (auto& [key, entry] : slots) qel::mapgl::ReleaseSpriteAtlasSlot(entry.slot);
            // The slots are released first because this entry type, unlike SLabel, has no
            // destructor to do it. As in TextureFor, e is dangling after the clear.
            slots.clear();
        }
        SEntry& fresh = slots[&frame];
        // Gives back the old place before it is overwritten, for instance when a frame has changed
        // its size.
        qel::mapgl::ReleaseSpriteAtlasSlot(fresh.slot);
        fresh.width = w;
        fresh.height = h;
        fresh.slot = qel::mapgl::AddToSpriteAtlas(frame.GetPixels().data(), w, h);
        return fresh.slot.texture ? &fresh.slot : nullptr;
    }
    return &e.slot;
}

// The copies of a figure at (x, y): itself and across each wrapping edge.
template <class Draw>
void ForEachCopy(Draw draw) {
    const CGLViewState& v = GLViewState();
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            if ((i != 0 && !v.m_bWrapX) || (j != 0 && !v.m_bWrapY)) continue;
            draw(static_cast<float>(i * v.m_iWorldWidth), static_cast<float>(j * v.m_iWorldHeight));
        }
}

// The marker over OpenGL 1.1 lighting, moved by a wrapped copy's offset.
class CGLMissileMarkerRenderer : public IMissileMarkerRenderer {
public:
    CGLMissileMarkerRenderer(float dx, float dy) : m_fDx(dx), m_fDy(dy) {}
    void BeginMarker() override {
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glEnable(GL_LIGHT0);
        // OpenGL transforms a light's position by the modelview matrix in force at this call, so
        // the map's view must be set up beforehand.
        glLightfv(GL_LIGHT0, GL_POSITION, CMissileMarker::kLightPosition);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, CMissileMarker::kLightDiffuse);
        glLightfv(GL_LIGHT0, GL_AMBIENT, CMissileMarker::kLightAmbient);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glPolygonMode(GL_BACK, GL_LINE);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, CMissileMarker::kMaterialAmbient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, CMissileMarker::kMaterialDiffuse);
        // Last on purpose: enabling, light and polygon mode calls are errors between glBegin and
        // glEnd.
        glBegin(GL_TRIANGLES);
    }
    void Triangle(const SePoint3& n, const SePoint3& a, const SePoint3& b, const SePoint3& c) override {
        // The three corners share one normal, which shades each triangle evenly. The offset moves
        // only the vertices; a shift does not change a normal.
        for (const SePoint3* p : {&a, &b, &c}) {
            glNormal3f(n.x, n.y, n.z);
            glVertex3f(p->x + m_fDx, p->y + m_fDy, p->z);
        }
    }
    void EndMarker() override {
        // Must come before the state calls below, which OpenGL refuses inside an open block.
        glEnd();
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT0);
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        // The map's flipped projection makes sprites back faces: they must fill again.
        glPolygonMode(GL_BACK, GL_FILL);
    }

private:
    float m_fDx, m_fDy;
};

// The style's tint: the highlight, times its colour, less its darkening.
Tint StyleTint(const CSpriteStyle& style) {
    const Tint h = GetHighlightTint(style.m_iTintFlags);
    auto channel = [&](float highlight, float colour) { return std::max(highlight * colour - style.m_fDarken, 0.0f); };
    return Tint{channel(h.r, style.m_colour.m_fRed), channel(h.g, style.m_colour.m_fGreen),
                channel(h.b, style.m_colour.m_fBlue)};
}

// A building's map picture by its image path (".png" keyed on white), made
// at its first draw; null when the file cannot be read.
CGLSprite* BuildingSprite(const CString& path) {
    static std::map<std::wstring, std::unique_ptr<CGLSprite>> sprites;
    auto found = sprites.find(std::wstring(path.GetString()));
    if (found != sprites.end()) return found->second.get();
    auto sprite = std::make_unique<CGLSprite>();
    // The ending is compared without regard to case; other files are keyed on magenta.
    const bool png = path.GetLength() > 4 && path.Right(4).CompareNoCase(L".png") == 0;
    if (!sprite->LoadNow(path, png ? 0xFFFFFF : 0xFF00FF, CGLSprite::kCentre, CGLSprite::kCentre)) sprite.reset();
    CGLSprite* raw = sprite.get();
    sprites.emplace(std::wstring(path.GetString()), std::move(sprite));
    return raw;
}

// A rendered text: two texture strips, the second for what lies beyond 256 pixels, and perhaps a
// place on a shared page. The destructor releases that place, so clearing the label cache is
// enough to give the pages back. The struct must not be copied, or a slot would be released twice.
struct SLabel {
    CGLTexture first, second;
    int width = 0;
    // A label that fits one is drawn from a shared page, only as wide as its
    // text: labels then batch with the marks instead of a draw each.
    qel::mapgl::SAtlasSlot slot;
    ~SLabel() { qel::mapgl::ReleaseSpriteAtlasSlot(slot); }
};

// The label's pixels (rows bottom-up, its strip's first columns) on a shared page.
void PlaceLabelOnPage(SLabel& label) {
    const CGLTexture& strip = label.first;
    const int w = label.width, h = strip.GetHeight();
    if (w > strip.GetWidth() || !qel::mapgl::FitsSpriteAtlas(w, h)) return;
    // Copies only the first w columns of each strip row and reverses the row order, since the page
    // takes its pixels bottom-up like the unit frames.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(strip.PixelAt(0, h - 1 - row), static_cast<size_t>(w) * 4, &rgba[static_cast<size_t>(row) * w * 4]);
    label.slot = qel::mapgl::AddToSpriteAtlas(rgba.data(), w, h);
}

// The key of a label cache, looked up without copying the text: every
// city and group asks for its label each frame.
std::pair<std::wstring_view, int> TextAndSize(const CString& text, int sizeClass) {
    return {std::wstring_view(text.GetString(), static_cast<size_t>(text.GetLength())), std::clamp(sizeClass, 1, 4)};
}

// Compares std::wstring keys with string_view keys, which is_transparent allows map::find to do
// without building a string. Size is compared first, then the text; both key forms must order
// alike or lookups would miss.
struct STextAndSizeLess {
    using is_transparent = void;
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        if (a.second != b.second) return a.second < b.second;
        return std::wstring_view(a.first) < std::wstring_view(b.first);
    }
};

// A white picture on a shared page, for squares drawn in a colour; placed
// again in a new context.
const qel::mapgl::SAtlasSlot& WhiteSlot() {
    static qel::mapgl::SAtlasSlot slot;
    if (!qel::mapgl::IsSpriteAtlasSlotCurrent(slot)) {
        const std::vector<uint8_t> white(8 * 8 * 4, 255);
        slot = qel::mapgl::AddToSpriteAtlas(white.data(), 8, 8);
    }
    return slot;
}

// Texture coordinates of the white picture's middle texels: filtering there
// reads white only.
qel::mapgl::Quad WhiteQuad(const qel::mapgl::SAtlasSlot& slot) {
    constexpr float page = static_cast<float>(qel::mapgl::kAtlasPageSize);
    qel::mapgl::Quad q;
    q.s0 = static_cast<float>(slot.x + 3) / page;
    q.s1 = static_cast<float>(slot.x + 5) / page;
    q.tBottom = static_cast<float>(slot.y + 3) / page;
    q.tTop = static_cast<float>(slot.y + 5) / page;
    return q;
}

}  // namespace

// Gives the caller ownership of fresh textures without caching them, unlike DrawLabel. The right
// one is null up to a width of 256, so it must be checked before use.
int CGLMapDrawing::RenderLabelText(const CString& text, int sizeClass, std::unique_ptr<IMapTexture>& left,
                                   std::unique_ptr<IMapTexture>& right) {
    auto first = std::make_unique<CGLMapTexture>();
    auto second = std::make_unique<CGLMapTexture>();
    const int width = CGLTexture::RenderLabelText(text, LabelFont(sizeClass), &first->m_Texture, &second->m_Texture);
    left = std::move(first);
    right = width > 256 ? std::unique_ptr<IMapTexture>(std::move(second)) : nullptr;
    return width;
}

void CGLMapDrawing::DrawFrame(int left, int top, int right, int bottom, const CDrawColour& c) {
    CViewBuilder::DrawRectOutline(left, top, right, bottom, c.m_fRed, c.m_fGreen, c.m_fBlue, 1);
}

void CGLMapDrawing::DrawBorderMark(float x, float y, const CDrawColour& c, float alpha) {
    BorderMark().DrawTintedWrapped(static_cast<int>(x), static_cast<int>(y), Tint{c.m_fRed, c.m_fGreen, c.m_fBlue},
                                   alpha);
}

// Tries the sources in turn: building pictures from their own path, then the loaded game images,
// then the files of SpriteFor, and last a plain square. Positions are cut to whole units for the
// sprites.
void CGLMapDrawing::DrawSprite(const CMapSprite& sprite, float x, float y, const CSpriteStyle& style) {
    const Tint tint = StyleTint(style);
    if (sprite.m_kind == EMapSprite::BuildingPicture) {
        // Building pictures show 24 units wide on the map, whatever their file's size.
        if (CGLSprite* s = sprite.m_strName.IsEmpty() ? nullptr : BuildingSprite(sprite.m_strName)) {
            // A picture 48 pixels wide gets a fit of 0.5 and one of 12 gets 2, before the style's
            // scale is applied. The width test avoids a division by zero.
            const float fit = s->GetImageWidth() > 0 ? 24.0f / static_cast<float>(s->GetImageWidth()) : 1.0f;
            s->DrawTintedScaledWrapped(static_cast<int>(x), static_cast<int>(y), style.m_fScale * fit, tint,
                                       style.m_fAlpha);
        }
        return;
    }
    // Neutral flags skip this block because SpriteFor loads their picture.
    if (g_pAppImages && g_pAppImages->AreGameImagesLoaded() && sprite.m_kind != EMapSprite::NeutralFlag) {
        CGLSprite* s = nullptr;
        if (sprite.m_kind != EMapSprite::PlayerFlag) {
            s = g_pAppImages->GetMapSprite(sprite);
        } else if (const CPlayer* player = m_pSettings ? m_pSettings->FindPlayer(sprite.m_iValue) : nullptr) {
            s = PlayerFlagSprite(*player);
        }
        // Nothing to show (a full hit-point bar, no field order) draws nothing.
        if (s)
            s->DrawTintedScaledWrapped(static_cast<int>(x), static_cast<int>(y), style.m_fScale, tint,
                                       style.m_fAlpha);
        // A player flag without a picture goes on: SpriteFor has nothing for that kind, so it ends
        // as the small square in the style's tint.
        if (s || sprite.m_kind != EMapSprite::PlayerFlag) return;
    }
    if (CGLSprite* s = SpriteFor(sprite)) {
        s->DrawTintedScaledWrapped(static_cast<int>(x), static_cast<int>(y), style.m_fScale, tint, style.m_fAlpha);
        return;
    }
    // A small square in the tint, gathered with the pictures: drawn on its
    // own it would cost a driver draw of its own for each object.
    const float half = 2.0f * style.m_fScale;
    const qel::mapgl::SAtlasSlot& white = WhiteSlot();
    // Highlights can push the tint above 1, so it is held at full brightness here.
    const Tint colour{std::min(tint.r, 1.0f), std::min(tint.g, 1.0f), std::min(tint.b, 1.0f)};
    qel::mapgl::ForEachWrappedPosition(x, y, 4, 4, [&](int px, int py) {
        // Centres the square on the position: at scale 1, half is 2 and the square is 4 x 4.
        qel::mapgl::Quad q = WhiteQuad(white);
        q.x = static_cast<float>(px) - half;
        q.y = static_cast<float>(py) - half;
        q.width = q.height = 2.0f * half;
        qel::mapgl::DrawQuad(white.texture, q, colour, style.m_fAlpha, 1.f, false);
    });
}

// Keeps one entry per player number and refreshes it when the flag file or the image bundle
// changes. A refresh uses g_pAppImages without a check, so callers must make sure that it is set,
// as DrawSprite does.
CGLSprite* CGLMapDrawing::PlayerFlagSprite(const CPlayer& player) {
    // Asked for every flagged object each frame: the file name is matched in
    // place, with no strings made.
    const int number = player.m_iNumber;
    if (number < 0 || number > 255) return nullptr;
    // Resizing may move the entries, so the reference is taken only afterwards.
    if (m_Flags.size() <= static_cast<size_t>(number)) m_Flags.resize(static_cast<size_t>(number) + 1);
    SFlag& flag = m_Flags[static_cast<size_t>(number)];
    // The asked mark tells a flag that was looked for and not found from one never looked for;
    // without it a null would be requested again each frame.
    if (flag.asked && flag.bundle == g_pAppImages && flag.file == player.m_strFlagFile) return flag.sprite;
    flag.asked = true;
    flag.bundle = g_pAppImages;
    flag.file = player.m_strFlagFile;
    flag.sprite = nullptr;
    // The ending is cut off before the lookup: "Canada.bmp" is asked for as "Canada". Names of
    // four characters or fewer have nothing left and give null.
    if (flag.file.GetLength() > 4)
        flag.sprite = g_pAppImages->LoadFlagBitmap(flag.file.Left(flag.file.GetLength() - 4));
    return flag.sprite;
}

// Prefers the shared page, where the frame's anchor is subtracted here; a frame with its own
// texture had its anchor set in TextureFor. The style scales the drawn width and height, while the
// wrap test uses the unscaled size.
void CGLMapDrawing::DrawUnitFrame(const CUnitImageFrame& frame, float x, float y, const CSpriteStyle& style) {
    if (const qel::mapgl::SAtlasSlot* slot = SlotFor(frame)) {
        const Tint tint = StyleTint(style);
        const float w = static_cast<float>(slot->width) * style.m_fScale;
        const float h = static_cast<float>(slot->height) * style.m_fScale;
        qel::mapgl::ForEachWrappedPosition(x, y, slot->width, slot->height, [&](int px, int py) {
            qel::mapgl::DrawQuad(slot->texture,
                                 qel::mapgl::SlotQuad(*slot, static_cast<float>(px - frame.GetAnchorX()),
                                                      static_cast<float>(py - frame.GetAnchorY()), w, h),
                                 tint, style.m_fAlpha, 1.f, false);
        });
        return;
    }
    CGLTexture* texture = TextureFor(frame);
    if (!texture) return;
    // A texture made or changed since its last upload must reach OpenGL before it is drawn.
    if (texture->IsDirty()) texture->Upload();
    const Tint tint = StyleTint(style);
    const float w = texture->GetWidth() * style.m_fScale, h = texture->GetHeight() * style.m_fScale;
    qel::mapgl::ForEachWrappedPosition(x, y, texture->GetWidth(), texture->GetHeight(), [&](int px, int py) {
        texture->DrawTintedSized(static_cast<float>(px), static_cast<float>(py), w, h, tint, style.m_fAlpha);
    });
}

void CGLMapDrawing::DrawLine(const CLineVertex& from, const CLineVertex& to, float width) {
    // Gathered quads are drawn now, so they stay beneath the line and are not affected by
    // texturing being switched off.
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(width);
    glBegin(GL_LINES);
    // Separate line segments can share one glBegin block, so the copies are drawn inside a single
    // pair.
    ForEachCopy([&](float dx, float dy) {
        glColor4f(from.m_colour.m_fRed, from.m_colour.m_fGreen, from.m_colour.m_fBlue, from.m_fAlpha);
        glVertex2f(from.m_fX + dx, from.m_fY + dy);
        glColor4f(to.m_colour.m_fRed, to.m_colour.m_fGreen, to.m_colour.m_fBlue, to.m_fAlpha);
        glVertex2f(to.m_fX + dx, to.m_fY + dy);
    });
    glEnd();
    // Width and colour are put back because OpenGL keeps them for whatever is drawn next.
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
}

void CGLMapDrawing::DrawMissileMarker(const CAffineMatrix& pose) {
    // Built once and reused; the pose and the copy's offset are what change between draws.
    static const CMissileMarker marker;
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    // BeginMarker turns on colour material, which makes the current colour count as the ambient
    // and diffuse material, so a colour left from earlier drawing would stain the marker.
    glColor4f(1, 1, 1, 1);
    ForEachCopy([&](float dx, float dy) {
        CGLMissileMarkerRenderer renderer(dx, dy);
        marker.Draw(pose, renderer);
    });
}

void CGLMapDrawing::DrawEllipse(float cx, float cy, float rx, float ry, float angleDegrees, const CDrawColour& c,
                                float alpha, float width) {
    const float a = angleDegrees * 3.14159265f / 180.0f;
    // The two half-axes as vectors, each point being centre + a * cos(t) + b * sin(t). With rx 10,
    // ry 5 and an angle of 90 degrees they are about (0, 10) and (-5, 0), the ellipse turned by a
    // quarter.
    const float ax = rx * std::cos(a), ay = rx * std::sin(a), bx = -ry * std::sin(a), by = ry * std::cos(a);
    const int n = EllipseSegmentCount(std::max(rx, ry));
    qel::mapgl::FlushQuads();
    glDisable(GL_TEXTURE_2D);
    glLineWidth(width);
    glColor4f(c.m_fRed, c.m_fGreen, c.m_fBlue, alpha);
    ForEachCopy([&](float dx, float dy) {
        // Each copy needs its own block: a line loop joins its last point to its first, and one
        // shared loop would connect the copies with each other.
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < n; ++k) {
            const float t = k * 6.2832f / n;
            glVertex2f(cx + dx + ax * FastCos(t) + bx * FastSin(t), cy + dy + ay * FastCos(t) + by * FastSin(t));
        }
        glEnd();
    });
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
}

void CGLMapDrawing::DrawLabel(const CString& text, float x, float y, const CDrawColour& c, float alpha, int sizeClass) {
    // Labels are rendered once per text and size.
    static std::map<std::pair<std::wstring, int>, std::unique_ptr<SLabel>, STextAndSizeLess> labels;
    const auto key = TextAndSize(text, sizeClass);
    auto found = labels.find(key);
    if (found == labels.end()) {
        // The whole cache is dropped once it has passed 1024 labels; ~SLabel returns their places
        // on the pages.
        if (labels.size() > 1024) labels.clear();
        auto label = std::make_unique<SLabel>();
        label->width = CGLTexture::RenderLabelText(text, LabelFont(key.second), &label->first, &label->second);
        PlaceLabelOnPage(*label);
        // Here the text is copied into the stored key, since the view in key ends with the
        // caller's string.
        found = labels.emplace(std::make_pair(std::wstring(key.first), key.second), std::move(label)).first;
    }
    SLabel& label = *found->second;
    const Tint tint{c.m_fRed, c.m_fGreen, c.m_fBlue};
    // Only labels that had a place before are placed again. One that never fitted has texture 0
    // and goes on to the strips.
    if (label.slot.texture != 0 && !qel::mapgl::IsSpriteAtlasSlotCurrent(label.slot)) {
        // A new context: the strip's pixels go onto its pages again.
        label.slot = qel::mapgl::SAtlasSlot();
        PlaceLabelOnPage(label);
    }
    if (label.slot.texture != 0) {
        // Where the strip would be drawn, and only as wide as the text.
        const CGLTexture& strip = label.first;
        const float w = static_cast<float>(label.width), h = static_cast<float>(strip.GetHeight());
        // The wrap test uses the strip's full size and anchor, so a label sits in the same place
        // whether it is drawn from a page or from its strips.
        qel::mapgl::ForEachWrappedPosition(x, y, strip.GetWidth(), strip.GetHeight(), [&](int px, int py) {
            qel::mapgl::DrawQuad(label.slot.texture,
                                 qel::mapgl::SlotQuad(label.slot, static_cast<float>(px - strip.GetAnchorX()),
                                                      static_cast<float>(py - strip.GetAnchorY()), w, h),
                                 tint, alpha, 1.f, false);
        });
        return;
    }
    label.first.DrawWrapped(x, y, tint, alpha);
    // The second strip continues where the first ends, 256 units to the right.
    if (label.width > 256) label.second.DrawWrapped(x + 256, y, tint, alpha);
}

// Measures with the font that DrawLabel renders with, but makes no texture, so layout code can ask
// for texts that are never drawn.
int CGLMapDrawing::GetLabelWidth(const CString& text, int sizeClass) {
    // Measured once per text and size: every city and group asks each frame.
    static std::map<std::pair<std::wstring, int>, int, STextAndSizeLess> widths;
    const auto key = TextAndSize(text, sizeClass);
    auto found = widths.find(key);
    if (found != widths.end()) return found->second;
    if (widths.size() > 4096) widths.clear();
    const int width = GetTextWidth(text, LabelFont(key.second));
    widths.emplace(std::make_pair(std::wstring(key.first), key.second), width);
    return width;
}

double CGLMapDrawing::GetClockSeconds() { return qel::gui::GetTickCount() / 1000.0; }

// Goes up by one every 250 milliseconds, so 1000 milliseconds advance it by 4; it shares its clock
// with GetClockSeconds.
int CGLMapDrawing::GetBlinkCounter() { return static_cast<int>(qel::gui::GetTickCount() / 250); }
