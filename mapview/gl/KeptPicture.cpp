#include "mapview/gl/KeptPicture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "mapview/gl/GLDraw.h"
#include "platform/gui/Compositor.h"

CKeptPicture::~CKeptPicture() { Release(); }

void CKeptPicture::Release() {
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    // Names of an earlier context went with it.
    if (m_generation == gl.contextGeneration) {
        if (m_framebuffer && gl.DeleteFramebuffers) gl.DeleteFramebuffers(1, &m_framebuffer);
        if (m_texture) glDeleteTextures(1, &m_texture);
    }
    m_texture = m_framebuffer = 0;
    m_nWidth = m_nHeight = 0;
    m_bKept = false;
}

void CKeptPicture::Forget() {
    m_bKept = false;
    m_LastKey.clear();
}

bool CKeptPicture::Restore(const std::vector<double>& key, int width, int height) {
    if (!m_bKept || m_generation != qel::gui::Gl().contextGeneration || width != m_nWidth || height != m_nHeight ||
        key != m_KeptKey)
        return false;
    qel::mapgl::CTextureCopier copier(width, height);
    if (!copier.Ok()) return false;
    copier.Copy(m_texture, width, height, 0, 0);
    return true;
}

void CKeptPicture::Offer(const std::vector<double>& key, int width, int height) {
    const bool steady = key == m_LastKey;
    m_LastKey = key;
    if (!steady || (m_bKept && key == m_KeptKey && width == m_nWidth && height == m_nHeight)) return;
    const qel::gui::GlExtensions& gl = qel::gui::Gl();
    if (!gl.GenFramebuffers || !gl.BindFramebuffer || !gl.FramebufferTexture2D || !gl.BlitFramebuffer ||
        !gl.DeleteFramebuffers || width <= 0 || height <= 0)
        return;
    if (m_generation != gl.contextGeneration || width != m_nWidth || height != m_nHeight) {
        Release();
        m_generation = gl.contextGeneration;
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The map picture's own word order: the copies both ways are then
        // plain memory copies.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        gl.GenFramebuffers(1, &m_framebuffer);
        m_nWidth = width;
        m_nHeight = height;
    }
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
    m_bKept = true;
}
