/*
 * Keeps finished frames on the GPU so that an unchanged or barely changed frame needs no full
 * drawing. A key offered twice in a row has its picture copied into a texture; while key, size and
 * context generation still match, that copy can be put back whole or patched within one rectangle.
 * A second texture is derived from the kept one on request and counts as stale as soon as the kept
 * picture is replaced. Both textures share one size and generation and are given up together. The
 * framebuffer bound for drawing on entry is bound again on return.
 */
#include "mapview/gl/KeptPicture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "mapview/gl/GLDraw.h"
#include "platform/gui/Compositor.h"

namespace {
long long g_nPartRedraws = 0;

// A texture in the map picture's word order, so that the copies both ways
// are plain memory copies, and a framebuffer to draw into it.
void MakeTarget(unsigned& texture, unsigned& framebuffer, int width, int height) {
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture has a single level, and GL's default minifying filter expects mipmaps, so the
    // filter has to be set for the texture to be usable.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The null pointer reserves storage without contents, so a target must be filled before it is
    // read. The framebuffer made below has no attachment yet; the users attach the texture.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    gl.GenFramebuffers(1, &framebuffer);
}
}  // namespace

CKeptPicture::~CKeptPicture() { Release(); }

void CKeptPicture::Release() {
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    // Names of an earlier context went with it.
    if (m_generation == gl.contextGeneration) {
        for (unsigned* framebuffer : {&m_framebuffer, &m_coveredFramebuffer})
            if (*framebuffer && gl.DeleteFramebuffers) gl.DeleteFramebuffers(1, framebuffer);
        for (unsigned* texture : {&m_texture, &m_coveredTexture})
            if (*texture) glDeleteTextures(1, texture);
    }
    // Cleared even when nothing was deleted: a name from an earlier context could belong to
    // another object in the present one.
    m_texture = m_framebuffer = m_coveredTexture = m_coveredFramebuffer = 0;
    m_nWidth = m_nHeight = 0;
    m_bKept = m_bCovered = false;
}

bool CKeptPicture::Holds(const std::vector<double>& key, int width, int height) const {
    // The cheap tests come first, the walk over the whole key last. Values are compared exactly,
    // so a key containing a NaN never matches.
    return m_bKept && m_generation == qel::gui::Gl().contextGeneration && width == m_nWidth && height == m_nHeight &&
           key == m_KeptKey;
}

bool CKeptPicture::Restore(const std::vector<double>& key, int width, int height) {
    if (!Holds(key, width, height)) return false;
    qel::mapgl::CTextureCopier copier(width, height);
    if (!copier.Ok()) return false;
    copier.Copy(m_texture, width, height, 0, 0);
    return true;
}

void CKeptPicture::Offer(const std::vector<double>& key, int width, int height,
                         std::vector<qel::mapgl::KeyRecord>& records) {
    // Stored before the key is judged, because the call below copies these records beside the
    // picture if it decides to keep it. The caller's vector comes back with the previous offer's
    // records.
    m_LastRecords.swap(records);
    Offer(key, width, height);
}

// For the keys A, B, B, B the first two calls only remember the key, the third copies the picture,
// and the fourth returns early because B is already kept at this size.
void CKeptPicture::Offer(const std::vector<double>& key, int width, int height) {
    const bool steady = key == m_LastKey;
    m_LastKey = key;
    if (!steady || (m_bKept && key == m_KeptKey && width == m_nWidth && height == m_nHeight)) return;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    if (!gl.GenFramebuffers || !gl.BindFramebuffer || !gl.FramebufferTexture2D || !gl.BlitFramebuffer ||
        !gl.DeleteFramebuffers || width <= 0 || height <= 0)
        return;
    if (m_generation != gl.contextGeneration || width != m_nWidth || height != m_nHeight) {
        // Release must run before the generation is updated, since it compares the old value to
        // decide whether the names may still be deleted.
        Release();
        m_generation = gl.contextGeneration;
        MakeTarget(m_texture, m_framebuffer, width, height);
        m_nWidth = width;
        m_nHeight = height;
    }
    // Quads still gathered are not in the framebuffer yet and would be absent from the copy.
    qel::mapgl::FlushQuads();
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // From the picture being drawn into the kept texture, row for row.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(drawn));
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
    gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(drawn));
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(read));
    m_KeptKey = key;
    m_Records = m_LastRecords;
    m_bKept = true;
    // The derived copy shows the previous picture. Its texture stays allocated for the next
    // request.
    m_bCovered = false;
}

long long CKeptPicture::PartRedrawCount() { return g_nPartRedraws; }

// Every return of false comes before the first GL write, so the caller can still draw the frame in
// full. The order is: compare the underlay, find the changed rectangle, bring in the kept picture,
// draw inside the rectangle, and copy only that back.
bool CKeptPicture::RedrawChanged(const std::vector<double>& key, int width, int height,
                                 std::vector<qel::mapgl::KeyRecord>& records, const SLoosePart* loose) {
    using qel::mapgl::kQuadKeyTail;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    // Comparable records: records made over the same view and owed underlay.
    if (!m_bKept || m_generation != gl.contextGeneration || width != m_nWidth || height != m_nHeight ||
        key.size() <= kQuadKeyTail || m_KeptKey.size() <= kQuadKeyTail || key[key.size() - kQuadKeyTail - 1] != 1 ||
        !qel::mapgl::HasOwedCopy())
        return false;
    // The underlay: the same key up to the quads' own part, or the same but
    // for the loose part, whose damage is drawn again too.
    SArea underlay{0, 0, 0, 0};
    // Compares values [from, to) of the new key with the kept key's values starting at keptFrom.
    // It does not check the kept key's length; the tests before each call ensure that.
    const auto same = [&](size_t from, size_t to, size_t keptFrom) {
        return std::equal(key.begin() + static_cast<std::ptrdiff_t>(from), key.begin() + static_cast<std::ptrdiff_t>(to),
                          m_KeptKey.begin() + static_cast<std::ptrdiff_t>(keptFrom));
    };
    if (key.size() != m_KeptKey.size() || !same(0, key.size() - kQuadKeyTail, 0)) {
        // The bounds keep both ends at or beyond the start of the loose part, so the unsigned
        // subtractions below cannot wrap.
        if (!loose || !loose->damage || loose->fromEnd <= kQuadKeyTail || loose->from + loose->fromEnd > key.size() ||
            loose->from + loose->fromEnd > m_KeptKey.size())
            return false;
        // With from 5, fromEnd 10, a kept key of 20 values and a new one of 22, the loose parts
        // are [5, 10) and [5, 12). The values before them and those after them up to the quads'
        // tail must agree.
        const size_t end = key.size() - loose->fromEnd, keptEnd = m_KeptKey.size() - loose->fromEnd;
        if (!same(0, loose->from, 0) || !same(end, key.size() - kQuadKeyTail, keptEnd) ||
            !loose->damage(m_KeptKey.data() + loose->from, keptEnd - loose->from, key.data() + loose->from,
                           end - loose->from, underlay))
            return false;
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const auto writesBefore = static_cast<unsigned long long>(m_KeptKey[m_KeptKey.size() - kQuadKeyTail]);
    if (!qel::mapgl::ChangedArea(m_Records, records, writesBefore, x0, y0, x1, y1)) return false;
    if (underlay.x1 > underlay.x0 && underlay.y1 > underlay.y0) {
        // An empty quad area is replaced, not merged: joining (0, 0, 0, 0) with (100, 50, 140, 80)
        // would stretch the rectangle to the origin.
        if (x0 >= x1 || y0 >= y1) x0 = underlay.x0, y0 = underlay.y0, x1 = underlay.x1, y1 = underlay.y1;
        x0 = std::min(x0, underlay.x0), y0 = std::min(y0, underlay.y0);
        x1 = std::max(x1, underlay.x1), y1 = std::max(y1, underlay.y1);
    }
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
    // A change over a large part is drawn whole.
    const long long changed = x1 > x0 && y1 > y0 ? static_cast<long long>(x1 - x0) * (y1 - y0) : 0;
    // The limit is a quarter of the picture: at 800 x 600, a change of 400 x 300 is still drawn in
    // part, one of 401 x 300 is not.
    if (changed * 4 > static_cast<long long>(width) * height) return false;
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    // The kept picture first, in place of the owed underlay; no flush, as
    // the held quads go over it.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
    gl.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(read));
    if (changed == 0) {
        // The kept picture already is this frame, so the held quads and the owed copy are
        // discarded undrawn.
        qel::mapgl::DropQuads();
        qel::mapgl::DropOwedCopy();
    } else {
        qel::mapgl::FlushQuadsWithin(x0, y0, x1, y1);
        // The changed part into the kept picture.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(drawn));
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
        gl.BlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<unsigned>(drawn));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<unsigned>(read));
    }
    ++g_nPartRedraws;
    m_KeptKey = key;
    // Set together with the kept key, so that an Offer of the same key finds it already kept and
    // copies nothing.
    m_LastKey = key;
    m_Records.swap(records);
    m_LastRecords = m_Records;
    m_bCovered = false;
    return true;
}

unsigned CKeptPicture::CoveredTexture(const std::vector<SArea>& areas,
                                      const std::function<void(const std::vector<SArea>&)>& draw) {
    constexpr int kBlock = 32;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    if (!m_bKept || m_generation != gl.contextGeneration) return 0;
    // Rounded up so that a partial block at the edge counts: a width of 100 gives 4 columns, the
    // last 4 pixels wide.
    const int columns = (m_nWidth + kBlock - 1) / kBlock, rows = (m_nHeight + kBlock - 1) / kBlock;
    // One list shared by all objects and passed to `draw` by reference, so `draw` must not call
    // this method again.
    static std::vector<SArea> missing;
    missing.clear();
    // The marks describe the current copy only, so they start afresh whenever a new copy is due.
    if (!m_bCovered) m_Covered.assign(static_cast<size_t>(columns) * rows, 0);
    for (const SArea& a : areas)
        for (int row = std::max(a.y0, 0) / kBlock; row < std::min((a.y1 + kBlock - 1) / kBlock, rows); ++row)
            for (int column = std::max(a.x0, 0) / kBlock; column < std::min((a.x1 + kBlock - 1) / kBlock, columns);
                 ++column) {
                // An area from x 40 to 70 touches columns 1 and 2, pixels 32 to 96. Marking a
                // block at once keeps overlapping areas from listing it twice.
                unsigned char& covered = m_Covered[static_cast<size_t>(row) * columns + column];
                if (covered) continue;
                covered = 1;
                missing.push_back({column * kBlock, row * kBlock, std::min((column + 1) * kBlock, m_nWidth),
                                   std::min((row + 1) * kBlock, m_nHeight)});
            }
    // Without a current copy the work goes on even when no block is missing, so an empty request
    // still yields a copy.
    if (m_bCovered && missing.empty()) return m_coveredTexture;
    if (!m_coveredTexture) MakeTarget(m_coveredTexture, m_coveredFramebuffer, m_nWidth, m_nHeight);
    // Quads gathered so far belong to the framebuffer bound now and must be drawn before another
    // one is bound.
    qel::mapgl::FlushQuads();
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    // The copy is whole whatever part of the frame is being drawn.
    const GLboolean scissoring = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_coveredFramebuffer);
    if (!m_bCovered) {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_coveredTexture, 0);
        qel::mapgl::CTextureCopier copier(m_nWidth, m_nHeight);
        copier.Copy(m_texture, m_nWidth, m_nHeight, 0, 0);
        m_bCovered = true;
    }
    // Runs with the scissor test off. Whatever it draws must have reached the framebuffer when it
    // returns, as the earlier one is bound again next.
    if (!missing.empty()) draw(missing);
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<unsigned>(drawn));
    if (scissoring) glEnable(GL_SCISSOR_TEST);
    return m_coveredTexture;
}
