// Puts the frame together on the GL side: GL windows' framebuffers opaque
// beneath, the widget pixels over them.
#pragma once

#include <cstdint>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
class CWnd;

namespace qel::gui {

// Framebuffer-object calls beyond GL 1.1, looked up at run time.
struct GlExtensions {
    void (*GenFramebuffers)(int, unsigned*) = nullptr;
    void (*DeleteFramebuffers)(int, const unsigned*) = nullptr;
    void (*BindFramebuffer)(unsigned, unsigned) = nullptr;
    void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int) = nullptr;
    void (*GenRenderbuffers)(int, unsigned*) = nullptr;
    void (*DeleteRenderbuffers)(int, const unsigned*) = nullptr;
    void (*BindRenderbuffer)(unsigned, unsigned) = nullptr;
    void (*RenderbufferStorage)(unsigned, unsigned, int, int) = nullptr;
    void (*FramebufferRenderbuffer)(unsigned, unsigned, unsigned, unsigned) = nullptr;
    unsigned (*CheckFramebufferStatus)(unsigned) = nullptr;
};
const GlExtensions& Gl();

class CCompositor {
public:
    CCompositor(int width, int height);
    ~CCompositor();
    bool Ok() const { return m_ok; }
    // Copies the changed area of the widget pixels to the GL texture.
    void Upload(cairo_surface_t* frame, cairo_region_t* changed);
    // Draws the whole frame into the back buffer.
    void Compose(CWnd* desktop);
    // Reads the back buffer, top row first, as 0xAARRGGBB words.
    std::vector<uint32_t> ReadBack();

private:
    int m_width, m_height;
    unsigned m_uiTexture = 0;
    bool m_ok = false;
};

}  // namespace qel::gui
