// Puts the frame together on the GL side: GL windows' framebuffers opaque
// beneath, the widget pixels over them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/WinDefs.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_region cairo_region_t;
typedef struct _cairo_rectangle_int cairo_rectangle_int_t;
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
    void (*BlitFramebuffer)(int, int, int, int, int, int, int, int, unsigned, unsigned) = nullptr;
    // Shaders (GL 2.0); null where the driver has none.
    unsigned (*CreateShader)(unsigned) = nullptr;
    void (*ShaderSource)(unsigned, int, const char* const*, const int*) = nullptr;
    void (*CompileShader)(unsigned) = nullptr;
    void (*GetShaderiv)(unsigned, unsigned, int*) = nullptr;
    void (*DeleteShader)(unsigned) = nullptr;
    unsigned (*CreateProgram)() = nullptr;
    void (*AttachShader)(unsigned, unsigned) = nullptr;
    void (*BindAttribLocation)(unsigned, unsigned, const char*) = nullptr;
    void (*LinkProgram)(unsigned) = nullptr;
    void (*GetProgramiv)(unsigned, unsigned, int*) = nullptr;
    void (*UseProgram)(unsigned) = nullptr;
    void (*DeleteProgram)(unsigned) = nullptr;
    void (*VertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*) = nullptr;
    void (*EnableVertexAttribArray)(unsigned) = nullptr;
    void (*DisableVertexAttribArray)(unsigned) = nullptr;
    // Counts the GL contexts made: names from an earlier one are no longer valid.
    unsigned contextGeneration = 0;
};
const GlExtensions& Gl();
// Looks the calls up for the context just made current; true when frame
// buffer objects are there.
bool LoadGlExtensions();

class CCompositor {
public:
    CCompositor(int width, int height);
    ~CCompositor();
    bool Ok() const { return m_ok; }
    // The OS window took a new size: the texture starts empty at it.
    void Resize(int width, int height);
    // Copies the changed area of the widget pixels to the GL texture.
    void Upload(cairo_surface_t* frame, cairo_region_t* changed);
    // Draws the whole frame into the back buffer.
    void Compose(CWnd* desktop);
    // Reads an area of the back buffer, top row first, as 0xAARRGGBB words.
    std::vector<uint32_t> ReadBack(const CRect& area);

private:
    // How much of a tile of widget pixels hides what lies beneath.
    enum class Cover : unsigned char { None, Full, Partly };
    static constexpr int kTile = 8;
    // Read from the pixels being uploaded.
    Cover TileCover(const unsigned char* data, int stride, int tx, int ty) const;
    // Splits `area` into rectangles of tiles the widgets cover fully and
    // tiles they cover in part.
    void SortTiles(const cairo_rectangle_int_t& area, std::vector<cairo_rectangle_int_t>& full,
                   std::vector<cairo_rectangle_int_t>& partly);
    // Widget pixels to the back buffer unchanged: plain copies where the
    // driver can, textured rectangles where it cannot.
    void CopyUi(cairo_region_t* region);
    // Textured rectangles of the widget pixels in the current blend state.
    void UiQuads(cairo_region_t* region);

    int m_width, m_height;
    unsigned m_uiTexture = 0;
    unsigned m_uiFramebuffer = 0;  // reads the widget texture for copies
    bool m_ok = false;
    int m_tilesX = 0, m_tilesY = 0;
    std::vector<Cover> m_cover;  // per tile, as the texture holds it
};

}  // namespace qel::gui
