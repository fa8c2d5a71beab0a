// Fonts over Pango. Only Liberation Sans is used (from the system's
// fonts-liberation2 files, registered by path), so text sizes are the same on
// every machine whatever else is installed.
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

typedef struct _cairo cairo_t;
typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE DEFAULT_CHARSET = 1;

struct LOGFONT {
    int lfHeight = 0;  // > 0: cell height in pixels; < 0: character (em) height; 0: default
    int lfWidth = 0;
    int lfEscapement = 0;
    int lfOrientation = 0;
    int lfWeight = FW_NORMAL;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = DEFAULT_CHARSET;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = DEFAULT_QUALITY;
    BYTE lfPitchAndFamily = 0;
    wchar_t lfFaceName[32] = {};
};

class CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Every face name maps to Liberation Sans; weight >= 600 is bold.
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const wchar_t* faceName);
    BOOL CreateFontIndirect(const LOGFONT* lf);
    // Tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointTenths, const wchar_t* faceName, void* dc = nullptr);
    BOOL DeleteObject();
    int GetLogFont(LOGFONT* lf) const;
    bool IsNull() const { return m_desc == nullptr; }

    // The stock DEFAULT_GUI_FONT: an 11-pixel em.
    static CFont* DefaultGuiFont();

    // Metrics in pixels.
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int CellHeight() const { return m_ascent + m_descent; }
    // Width of one line of text (no line breaks).
    int TextWidth(const std::wstring& text) const;
    // Draws one line with its top-left at (x, y) on a cairo context whose
    // source colour and clip are set.
    void DrawLine(cairo_t* cr, int x, int y, const std::wstring& text) const;
    bool Antialiased() const { return m_lf.lfQuality != NONANTIALIASED_QUALITY; }

private:
    LOGFONT m_lf;
    PangoFontDescription* m_desc = nullptr;
    int m_ascent = 0, m_descent = 0;
};

namespace qel::gui {

// Lines of text laid out by Pango stay in a cache shared by all fonts, keyed
// by what decides their shape (size, weight, slant, smoothing, text), so
// screens that repaint the same captions lay them out once. The least
// recently used lines go first past this many.
constexpr size_t kLaidLineCacheSize = 2048;
// Lines in the cache now (for tests).
size_t LaidLineCount();

// Registers Liberation Sans with fontconfig (once); false when the files are
// missing (fonts-liberation2 not installed).
bool RegisterFonts();

// Lines of text as DrawText breaks them: at line breaks, and with
// `wordBreak` at blanks so that no line is wider than `width` (a word wider
// than that stands alone on its line). `&` prefixes are taken out unless
// `noPrefix`.
std::vector<std::wstring> BreakText(const CFont& font, const std::wstring& text, int width, bool wordBreak,
                                    bool singleLine, bool noPrefix);

}  // namespace qel::gui
