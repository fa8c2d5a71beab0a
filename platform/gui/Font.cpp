/*
 * Measures and draws single lines of text through Pango and cairo, and splits longer text into
 * lines that fit a width. A font turns its LOGFONT into a Pango description in Liberation Sans,
 * whatever face name was asked for. Measuring and drawing then look the line up in one cache
 * shared by all fonts, under its lock, and lay it out on a miss. The font system behind this is
 * built on first use. Word wrapping measures candidate lines the same way, so it fills the cache
 * too.
 */
#include "platform/gui/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/TextCodec.h"

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/liberation2/";
const char* const kFontFiles[] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                                  "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"};

// Rounds to the nearest pixel: with 1024 units to a pixel, 1535 gives 1 and 1536 gives 2.
int Px(int pangoUnits) { return (pangoUnits + PANGO_SCALE / 2) / PANGO_SCALE; }

// What makes two lines lay out the same.
struct LineKey {
    // Whatever changes the layout must be part of the key, because a hit returns the stored layout
    // without looking at the description.
    int size;  // Pango units
    bool bold, italic, smooth;
    std::wstring text;
    bool operator==(const LineKey&) const = default;
};

struct LineKeyHash {
    size_t operator()(const LineKey& k) const {
        size_t h = std::hash<std::wstring>()(k.text);
        // The three flags take the low bits below the size: 11264 in bold alone gives 90112 + 4 =
        // 90116.
        size_t f = static_cast<size_t>(k.size) * 8 + k.bold * 4 + k.italic * 2 + k.smooth;
        return h ^ (f + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    }
};

// The cache entry owns one reference to the layout; copying this struct does not add another.
struct LaidLine {
    PangoLayout* layout;
    int width;     // logical width, pixels
    int baseline;  // pixels below the layout's top
};

// Least recently used lines at the back.
class LineCache {
public:
    ~LineCache() { Clear(); }
    // The laid-out line, made on first use; valid while the lock is held.
    const LaidLine& Get(const LineKey& key, PangoContext* ctx, const PangoFontDescription* desc) {
        auto it = m_index.find(key);
        if (it != m_index.end()) {
            // Moves the node to the front without copying it, so the iterator kept in the index
            // stays valid.
            m_lines.splice(m_lines.begin(), m_lines, it->second);
            return it->second->second;
        }
        // Makes room before adding, so the list never grows past the limit. The limit must be at
        // least 1, or back() would be called on an empty list.
        if (m_lines.size() >= qel::gui::kLaidLineCacheSize) {
            g_object_unref(m_lines.back().second.layout);
            // The key passed here lives in the list node, so the index entry has to go before the
            // node does.
            m_index.erase(m_lines.back().first);
            m_lines.pop_back();
        }
        PangoLayout* layout = pango_layout_new(ctx);
        pango_layout_set_font_description(layout, desc);
        // Pango takes UTF-8 and a length in bytes, not in characters.
        std::string utf8 = qel::WideToUtf8(key.text);
        pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout, nullptr, &logical);
        m_lines.emplace_front(key, LaidLine{layout, logical.width, Px(pango_layout_get_baseline(layout))});
        m_index.emplace(key, m_lines.begin());
        return m_lines.front().second;
    }
    // Does not take the lock itself; a second call finds nothing left to release.
    void Clear() {
        for (auto& l : m_lines) g_object_unref(l.second.layout);
        m_lines.clear();
        m_index.clear();
    }
    size_t Size() const { return m_lines.size(); }
    std::mutex& Lock() { return m_lock; }

private:
    using Entry = std::pair<LineKey, LaidLine>;
    std::mutex m_lock;
    std::list<Entry> m_lines;
    std::unordered_map<LineKey, std::list<Entry>::iterator, LineKeyHash> m_index;
};

struct FontSystem {
    PangoFontMap* map = nullptr;
    PangoContext* smooth = nullptr;  // grey anti-aliasing
    PangoContext* sharp = nullptr;   // none
    double cellPerEm = 0;            // (ascent + descent) / em of the face
    bool ok = false;
    LineCache lines;

    FontSystem() {
        // A new configuration starts empty, so Pango finds the files added below and not the fonts
        // installed on the system.
        FcConfig* config = FcConfigCreate();
        bool any = false;
        for (const char* f : kFontFiles) {
            std::string path = std::string(kFontFolder) + f;
            // The call stands to the right of |=, so every file is tried even after one succeeded;
            // a single success is enough for ok.
            any |= FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())) == FcTrue;
        }
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        // The font map holds its own reference to the configuration, so this drops just ours.
        FcConfigDestroy(config);
        smooth = MakeContext(CAIRO_ANTIALIAS_GRAY);
        sharp = MakeContext(CAIRO_ANTIALIAS_NONE);
        ok = any;
        PangoFontDescription* d = pango_font_description_from_string("Liberation Sans");
        // Measures at 1000 pixels to keep rounding small: ascent plus descent of 1150 pixels gives
        // a ratio of 1.15.
        pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
        PangoFontMetrics* m = pango_context_get_metrics(smooth, d, nullptr);
        cellPerEm = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / (1000.0 * PANGO_SCALE);
        pango_font_metrics_unref(m);
        pango_font_description_free(d);
        // CreateFontIndirect divides by this ratio, so it must be above zero even when the metrics
        // come back empty.
        if (cellPerEm <= 0) cellPerEm = 1.149;
    }
    ~FontSystem() {
        lines.Clear();
        g_object_unref(smooth);
        g_object_unref(sharp);
        g_object_unref(map);
    }
    // The caller owns the returned context. Pango copies the options, so they can be destroyed
    // here.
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

// Runs `use` on the laid-out line of `text` in the font.
template <typename F>
void WithLine(const LOGFONT& lf, const PangoFontDescription* desc, bool smooth, const std::wstring& text, F use) {
    FontSystem& fs = Fonts();
    // The 600 threshold must match the one in CreateFontIndirect, or bold and normal layouts could
    // end up under the same key.
    LineKey key{pango_font_description_get_size(desc), lf.lfWeight >= 600, lf.lfItalic != 0, smooth, text};
    // Held while `use` runs, since another thread could otherwise evict the layout. The mutex is
    // not recursive, so `use` must not measure or draw text through a CFont.
    std::lock_guard<std::mutex> hold(fs.lines.Lock());
    use(fs.lines.Get(key, smooth ? fs.smooth : fs.sharp, desc));
}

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
    // A positive height is the whole cell, a negative one the em, and zero leaves 11 pixels. With
    // a ratio of 1.15, both 23 and -20 give an em of 20.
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
    // Ascent and descent are rounded separately and may miss the sum: 19 and 5 make 24 for a
    // height of 23, so the descent becomes 4.
    if (lf->lfHeight > 0) m_descent = lf->lfHeight - m_ascent;  // the cell is exactly the height asked for
    return TRUE;
}

BOOL CFont::CreatePointFont(int pointTenths, const wchar_t* faceName, void*) {
    LOGFONT lf;
    // Tenths of a point at 96 pixels per inch: 90 gives 12, passed as -12 so that it counts as the
    // em height.
    lf.lfHeight = -static_cast<int>(std::lround(pointTenths * 96.0 / 720.0));
    if (faceName) wcsncpy(lf.lfFaceName, faceName, 31);
    return CreateFontIndirect(&lf);
}

// Clearing the pointer makes repeated calls harmless and lets measuring and drawing see that there
// is no font. Cached layouts keep their own copy of the description.
BOOL CFont::DeleteObject() {
    if (m_desc) pango_font_description_free(m_desc);
    m_desc = nullptr;
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* lf) const {
    *lf = m_lf;
    return sizeof(LOGFONT);
}

CFont* CFont::DefaultGuiFont() {
    // Made once, on the first call, and shared by all callers, who must not delete it.
    static CFont* font = [] {
        static CFont f;
        f.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, 0, L"MS Shell Dlg");
        return &f;
    }();
    return font;
}

int CFont::TextWidth(const std::wstring& text) const {
    if (text.empty() || !m_desc) return 0;
    int width = 0;
    // The width is copied out because the line is valid only while the lock is held.
    WithLine(m_lf, m_desc, Antialiased(), text, [&](const LaidLine& line) { width = line.width; });
    return width;
}

void CFont::DrawLine(cairo_t* cr, int x, int y, const std::wstring& text) const {
    if (text.empty() || !m_desc) return;
    WithLine(m_lf, m_desc, Antialiased(), text, [&](const LaidLine& line) {
        // Here y is the top of the cell. The layout is shifted so that baselines meet: with y 10,
        // ascent 19 and a layout baseline of 20, its top goes to 9 and the baseline to 29.
        cairo_move_to(cr, x, y + m_ascent - line.baseline);
        pango_cairo_show_layout(cr, line.layout);
    });
}

namespace qel::gui {

// Builds the font system if nothing has yet; later calls repeat the first result.
bool RegisterFonts() { return Fonts().ok; }

size_t LaidLineCount() {
    FontSystem& fs = Fonts();
    std::lock_guard<std::mutex> hold(fs.lines.Lock());
    return fs.lines.Size();
}

// Works in three passes: prefixes and tabs, then line breaks, then wrapping. The result has at
// least one line, even for empty input.
std::vector<std::wstring> BreakText(const CFont& font, const std::wstring& input, int width, bool wordBreak,
                                    bool singleLine, bool noPrefix) {
    std::wstring text;
    text.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        wchar_t c = input[i];
        // A doubled & stands for one, a single one is dropped: "A&&B &File" becomes "A&B File".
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
        // Breaks are removed without a blank in their place, so "ab\r\ncd" becomes "abcd".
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
                // CR LF counts as one break, while a lone CR or LF is a break of its own.
                // "a\r\nb\n" gives "a", "b" and an empty last line.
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
            // The first word is taken whatever its width, so a word that is too wide gets a line
            // to itself and is never split. At 10 pixels a character and width 50, "aa bb cc"
            // breaks into "aa bb" and "cc".
            if (!lineHasWord || font.TextWidth(line + blanks + word) <= width) {
                line += blanks + word;
                lineHasWord = lineHasWord || !word.empty();
            } else {
                lines.push_back(line);
                line = word;  // blanks at a break are dropped
            }
            pos = wordEnd;
        }
        // An empty paragraph skips the loop and still adds its empty line here, which keeps blank
        // lines in the text.
        lines.push_back(line);
    }
    return lines;
}

}  // namespace qel::gui
