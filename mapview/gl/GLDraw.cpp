#include "mapview/gl/GLDraw.h"

#include <GL/gl.h>

#include <algorithm>

CGLViewState& GLViewState() {
    static CGLViewState state;
    return state;
}

namespace qel::mapgl {

namespace {

// The four corners of a quad inside glBegin (GL_QUADS).
void EmitQuad(const Quad& q) {
    glTexCoord2f(q.s0, q.tTop);
    glVertex3f(q.x, q.y, 0.5f);
    glTexCoord2f(q.s0, q.tBottom);
    glVertex3f(q.x, q.y + q.height, 0.5f);
    glTexCoord2f(q.s1, q.tBottom);
    glVertex3f(q.x + q.width, q.y + q.height, 0.5f);
    glTexCoord2f(q.s1, q.tTop);
    glVertex3f(q.x + q.width, q.y, 0.5f);
}

}  // namespace

void DrawQuads(unsigned texture, const Quad* quads, size_t count) {
    if (count == 0) return;
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1.f, 1.f, 1.f, 1.f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    for (size_t i = 0; i < count; ++i) EmitQuad(quads[i]);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void DrawQuad(unsigned texture, const Quad& q, Tint tint, float alpha, float overBright, bool frontOnly) {
    const bool fog = tint.r > overBright || tint.g > overBright || tint.b > overBright;
    if (fog) {
        const float er = std::max(tint.r - 1.f, 0.f), eg = std::max(tint.g - 1.f, 0.f),
                    eb = std::max(tint.b - 1.f, 0.f);
        const float m = std::max({er, eg, eb});
        const GLfloat colour[4] = {er / m, eg / m, eb / m, 1.f};
        glEnable(GL_FOG);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 0.f);
        glFogf(GL_FOG_END, 0.5f / m);
        glFogfv(GL_FOG_COLOR, colour);
    }
    glPolygonMode(frontOnly ? GL_FRONT : GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(tint.r, tint.g, tint.b, alpha);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    EmitQuad(q);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    if (fog) glDisable(GL_FOG);
}

unsigned UploadTexture(const uint8_t* rgba, int width, int height, bool clampEdges) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // Clamped to the edge texels: plain GL_CLAMP would blend the border
    // colour into every edge and show seams between tiles.
    const GLint wrap = clampEdges ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return name;
}

void DeleteTexture(unsigned& texture) {
    if (texture) {
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    texture = 0;
}

}  // namespace qel::mapgl
