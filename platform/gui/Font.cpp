#include "platform/gui/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <memory>

#include "platform/TextCodec.h"

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/liberation2/";
const char* const kFontFiles[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                  "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};

struct FontSystem {
    PangoFontMap* map = nullptr;
    PangoContext* smooth = nullptr;  // grey anti-aliasing
    PangoContext* sharp = nullptr;   // none
    double cellPerEm = 0;            // (ascent + descent) / em of the face
    bool ok = false;

    FontSystem() {
        FcConfig* config = FcConfigCreate();
        bool any = false;
        for (const char* f : kFontFiles) {
            std::string path = std::string(kFontFolder) + f;
            any |= FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
        }
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        FcConfigDestroy(config);
        smooth = MakeContext(CAIRO_ANTIALIAS_GRAY);
        sharp = MakeContext(CAIRO_ANTIALIAS_NONE);
        ok = any;
        PangoFontDescription* d = pango_font_description_from_string("Liberation Sans");
        pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(smooth, d, nullptr);
        cellPerEm = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / (1000.0 * PANGO_SCALE);
        pango_font_metrics_unref(m);
        pango_font_description_free(d);
        if (cellPerEm <= 0) cellPerEm = 1.149;
    }
    ~FontSystem() {
        g_object_unref(smooth);
        g_object_unref(sharp);
        g_object_unref(map);
    }
    PangoContext* MakeContext(cairo_antialias_t aa) {
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_antialias(o, aa);
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, o);
        cairo_font_options_destroy(o);
        return c;
    }
};

FontSystem& Fonts() {
    static FontSystem s;
    return s;
}

int Px(int pangoUnits) { return (pangoUnits + PANGO_SCALE / 2) / PANGO_SCALE; }

}  // namespace

CFont::~CFont() { DeleteObject(); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, const wchar_t* faceName) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName) wcsncpy(lf.lfFaceName, faceName, 31);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
    DeleteObject();
    FontSystem& fs = Fonts();
    m_lf = *lf;
    double em = 11;
    if (lf->lfHeight > 0) em = lf->lfHeight / fs.cellPerEm;
    else if (lf->lfHeight < 0) em = -lf->lfHeight;
    m_desc = pango_font_description_from_string("Liberation Sans");
    pango_font_description_set_absolute_size(m_desc, em * PANGO_SCALE);
    pango_font_description_set_weight(m_desc, lf->lfWeight >= 600 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(m_desc, lf->lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoContext* ctx = Antialiased() ? fs.smooth : fs.sharp;
    PangoFontMetrics* m = pango_context_get_metrics(ctx, m_desc, nullptr);
    m_ascent = Px(pango_font_metrics_get_ascent(m));
    m_descent = Px(pango_font_metrics_get_descent(m));
    pango_font_metrics_unref(m);
    if (lf->lfHeight > 0) m_descent = lf->lfHeight - m_ascent;  // the cell is exactly the height asked for
    m_layout = pango_layout_new(ctx);
    pango_layout_set_font_description(m_layout, m_desc);
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointTenths, const wchar_t* faceName, void*) {
    LOGFONT lf;
    lf.lfHeight = -static_cast<int>(std::lround(pointTenths * 96.0 / 720.0));
    if (faceName) wcsncpy(lf.lfFaceName, faceName, 31);
    return CreateFontIndirect(&lf);
}

BOOL CFont::DeleteObject() {
    if (m_layout) g_object_unref(m_layout);
    if (m_desc) pango_font_description_free(m_desc);
    m_layout = nullptr;
    m_desc = nullptr;
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* lf) const {
    *lf = m_lf;
    return sizeof(LOGFONT);
}

CFont* CFont::DefaultGuiFont() {
    static CFont* font = [] {
        static CFont f;
        f.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, L"MS Shell Dlg");
        return &f;
    }();
    return font;
}

PangoLayout* CFont::Layout(const std::wstring& text) const {
    std::string utf8 = qel::WideToUtf8(text);
    pango_layout_set_text(m_layout, utf8.data(), static_cast<int>(utf8.size()));
    return m_layout;
}

int CFont::TextWidth(const std::wstring& text) const {
    if (text.empty() || !m_layout) return 0;
    PangoRectangle logical;
    pango_layout_get_pixel_extents(Layout(text), nullptr, &logical);
    return logical.width;
}

void CFont::DrawLine(cairo_t* cr, int x, int y, const std::wstring& text) const {
    if (text.empty() || !m_layout) return;
    PangoLayout* layout = Layout(text);
    int baseline = Px(pango_layout_get_baseline(layout));
    cairo_move_to(cr, x, y + m_ascent - baseline);
    pango_cairo_show_layout(cr, layout);
}

namespace qel::gui {

bool RegisterFonts() { return Fonts().ok; }

std::vector<std::wstring> BreakText(const CFont& font, const std::wstring& input, int width, bool wordBreak,
                                    bool singleLine, bool noPrefix) {
    std::wstring text;
    text.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        wchar_t c = input[i];
        if (!noPrefix && c == L'&') {
            if (i + 1 < input.size() && input[i + 1] == L'&') {
                text += L'&';
                ++i;
            }
            continue;
        }
        if (c == L'\t') {
            text += L"        ";
            continue;
        }
        text += c;
    }
    std::vector<std::wstring> paragraphs;
    if (singleLine) {
        std::wstring one;
        for (wchar_t c : text)
            if (c != L'\r' && c != L'\n') one += c;
        paragraphs.push_back(one);
    } else {
        std::wstring cur;
        for (size_t i = 0; i < text.size(); ++i) {
            wchar_t c = text[i];
            if (c == L'\r' || c == L'\n') {
                paragraphs.push_back(cur);
                cur.clear();
                if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
                continue;
            }
            cur += c;
        }
        paragraphs.push_back(cur);
    }
    if (!wordBreak || singleLine) return paragraphs;

    std::vector<std::wstring> lines;
    for (const std::wstring& p : paragraphs) {
        size_t pos = 0;
        std::wstring line;
        bool lineHasWord = false;
        while (pos < p.size()) {
            // The next word with the blanks before it.
            size_t wordStart = pos;
            while (wordStart < p.size() && p[wordStart] == L' ') ++wordStart;
            size_t wordEnd = wordStart;
            while (wordEnd < p.size() && p[wordEnd] != L' ') ++wordEnd;
            std::wstring blanks = p.substr(pos, wordStart - pos);
            std::wstring word = p.substr(wordStart, wordEnd - wordStart);
            if (!lineHasWord || font.TextWidth(line + blanks + word) <= width) {
                line += blanks + word;
                lineHasWord = lineHasWord || !word.empty();
            } else {
                lines.push_back(line);
                line = word;  // blanks at a break are dropped
            }
            pos = wordEnd;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qel::gui
