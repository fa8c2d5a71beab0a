/*
 * Shows HTML pages from local files or from given text, laid out by litehtml and painted with
 * cairo. Navigate asks for permission and posts a message; CompleteNavigation later reads the
 * file, ShowSource builds a CPage from it, and OnDocumentComplete fills in placeholders and may
 * build the page a second time. A clicked link goes back into Navigate. Each ShowSource replaces
 * m_page, so nothing taken from a page may be kept across it, and the page is gone once the window
 * is destroyed.
 */
#include "toolkit/HtmlCtrl.h"

#include <cairo.h>
#include <litehtml/litehtml.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/BCString.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/ImageFile.h"

// May stay null; the uses below test it and then leave the placeholders in the page as they are.
IHtmlPageServices* g_pHtmlPageServices = nullptr;

using qel::Utf8ToWide;
using qel::WideToUtf8;

namespace {

// Posted to the control itself: the pending address loads.
constexpr UINT kMsgCompleteNavigation = WM_APP + 0x109;
constexpr int kHtmlCtrlLineStep = 40;

// The style sheet every page starts from; pages add their own.
const char kDefaultStyleSheet[] = R"css(
html { display: block; }
head, style, script, title, link, meta, base { display: none; }
body { display: block; margin: 8px; font-family: "Liberation Sans"; font-size: 13px; color: black;
       line-height: normal; }
p { display: block; margin-top: 0.7em; margin-bottom: 0.7em; }
div, center, blockquote, address, form { display: block; }
center { text-align: center; }
blockquote { margin: 0.7em 30px; }
h1, h2, h3, h4, h5, h6 { display: block; font-weight: bold; margin-top: 0.6em; margin-bottom: 0.4em; }
h1 { font-size: 2em; } h2 { font-size: 1.5em; } h3 { font-size: 1.2em; }
h4 { font-size: 1em; } h5 { font-size: 0.85em; } h6 { font-size: 0.7em; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
small { font-size: 0.85em; } big { font-size: 1.2em; }
sub { vertical-align: sub; font-size: 0.8em; } sup { vertical-align: super; font-size: 0.8em; }
span, font, a, abbr, label, code, tt, kbd, samp { display: inline; }
pre { display: block; white-space: pre; margin-top: 0.7em; margin-bottom: 0.7em; }
a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
br { display: block; }
img { display: inline-block; }
hr { display: block; height: 0; border-top: 1px solid #808080; border-bottom: 1px solid #E0E0E0;
     margin: 0.5em 0; }
table { display: table; border-collapse: separate; border-spacing: 2px; text-indent: 0; }
thead, tbody, tfoot { display: table-row-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
table[border] { border: 1px solid #808080; }
table[border] td, table[border] th { border: 1px solid #A0A0A0; }
table[border="0"], table[border="0"] td, table[border="0"] th { border-style: none; }
ul, ol, dl { display: block; margin-top: 0.7em; margin-bottom: 0.7em; padding-left: 30px; }
ul { list-style-type: disc; } ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
li { display: list-item; }
dt { display: block; } dd { display: block; margin-left: 30px; }
)css";

litehtml::context& Context() {
    // Built at the first page and shared by later ones, so the default style sheet is parsed once.
    // It is never deleted, which keeps it valid for pages destroyed late in the program's exit.
    static litehtml::context* context = [] {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(kDefaultStyleSheet);
        return c;
    }();
    return *context;
}

// ASCII lower case, the same length as the text (for finding tags).
std::wstring Lower(const std::wstring& s) {
    std::wstring out(s);
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    return out;
}

// Where the body's inner text lies in a page source: [begin, end). Without a
// body tag the whole source counts as the body.
struct BodySpan {
    size_t tagBegin = std::wstring::npos;  // "<body"
    size_t begin = 0, end = 0;
};

BodySpan FindBody(const std::wstring& source) {
    // Tags are searched in the lower-case copy, and the positions are valid in the source because
    // both have the same length. In "<html><body>Hi</body></html>" the tag begins at 6, the inner
    // text at 12 and its end is 14.
    const std::wstring lower = Lower(source);
    BodySpan span;
    span.end = source.size();
    size_t at = 0;
    while ((at = lower.find(L"<body", at)) != std::wstring::npos) {
        // The character after "<body" has to end the name, so a longer tag such as "<bodyguard>"
        // is passed over.
        wchar_t next = at + 5 < lower.size() ? lower[at + 5] : L'>';
        if (next == L'>' || next == L'/' || iswspace(next)) break;
        at += 5;
    }
    if (at == std::wstring::npos) return span;
    size_t close = lower.find(L'>', at);
    if (close == std::wstring::npos) return span;
    span.tagBegin = at;
    span.begin = close + 1;
    // The last closing tag counts, so an earlier "</body" inside a script does not cut the text
    // short. Without one, the body runs to the end of the source.
    size_t end = lower.rfind(L"</body");
    span.end = end != std::wstring::npos && end >= span.begin ? end : source.size();
    return span;
}

// The title element's text: [begin, end), or begin = npos when there is none.
std::pair<size_t, size_t> FindTitle(const std::wstring& source) {
    const std::wstring lower = Lower(source);
    size_t open = lower.find(L"<title");
    if (open == std::wstring::npos) return {std::wstring::npos, 0};
    size_t close = lower.find(L'>', open);
    if (close == std::wstring::npos) return {std::wstring::npos, 0};
    size_t end = lower.find(L"</title", close + 1);
    // A title that is never closed counts as no title, which keeps callers from replacing the rest
    // of the page.
    if (end == std::wstring::npos) return {std::wstring::npos, 0};
    return {close + 1, end};
}

// A body tag's scroll attribute says "no".
bool BodySaysNoScroll(const std::wstring& source) {
    BodySpan span = FindBody(source);
    if (span.tagBegin == std::wstring::npos) return false;
    // Only the opening tag is searched, so the same words in the page text have no effect.
    std::wstring tag = Lower(source.substr(span.tagBegin, span.begin - span.tagBegin));
    for (const wchar_t* form : {L"scroll=\"no\"", L"scroll='no'", L"scroll=no"})
        if (tag.find(form) != std::wstring::npos) return true;
    return false;
}

bool HasScheme(const CString& address) {
    const std::wstring& s = address.Str();
    size_t colon = s.find(L':');
    if (colon == std::wstring::npos || colon < 2) return false;  // "C:\..." is a drive, not a scheme
    for (size_t i = 0; i < colon; ++i)
        if (!iswalnum(s[i]) && s[i] != L'+' && s[i] != L'-' && s[i] != L'.') return false;
    return true;
}

// Compares without regard to case, since the control itself asks for "About:Blank".
bool IsBlankAddress(const CString& address) { return Lower(address.Str()) == L"about:blank"; }

CString FolderOf(const CString& path) {
    // Both separators are accepted and the later one counts, so "docs/a\b.htm" gives "docs/a". A
    // name without a separator gives an empty folder.
    int slash = std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
    return slash < 0 ? CString() : path.Left(slash);
}

// Reads a page or style sheet: UTF-16 with its byte-order mark, UTF-8, or
// 8-bit text.
CString ReadPageFile(const CString& path) {
    std::string bytes;
    if (FILE* f = fopen(qel::NativePath(path).c_str(), "rb")) {
        char buffer[16384];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
        fclose(f);
    }
    // Only UTF-8 with a byte-order mark is decoded here, without its three mark bytes. Anything
    // else, an unreadable file included, is left to ReadTextFile, which gets the path and not
    // these bytes.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return CString(Utf8ToWide(bytes.substr(3)));
    return CBCString::ReadTextFile(path);
}

}  // namespace

namespace qel::html {

// One laid-out page with the container litehtml draws through.
class CPage final : public litehtml::document_container {
public:
    CPage(const CString& source, const CString& baseFolder)
        : m_strSource(source), m_strBase(baseFolder) {
        m_bNoScroll = BodySaysNoScroll(source.Str());
        // litehtml calls back into this object while it parses, for fonts, style sheets and the
        // base address. The base folder and the containers therefore have to be ready first, and
        // the document is made in the constructor body, not in the initialiser list.
        m_doc = litehtml::document::createFromUTF8(WideToUtf8(source.Str()).c_str(), this, &Context());
    }
    ~CPage() {
        // The document goes first, because it still calls its container while it is destroyed.
        // Left to the member order it would go last, after the fonts and clips.
        m_doc.reset();
        for (auto& [name, surface] : m_images)
            if (surface) cairo_surface_destroy(surface);
    }

    void Layout(int width) {
        m_width = width;
        // A width of 0 or less, as in a window not yet sized, is laid out as 1.
        if (m_doc) m_doc->render(std::max(width, 1));
    }
    int Height() const { return m_doc ? m_doc->height() : 0; }
    void Draw(cairo_t* cr, int scrollY, const CRect& client) {
        if (!m_doc) return;
        litehtml::position clip(client.left, client.top, client.Width(), client.Height());
        // The page is shifted up by the scroll position: page row 250 is drawn at row 50 when
        // scrollY is 200.
        m_doc->draw(reinterpret_cast<litehtml::uint_ptr>(cr), 0, -scrollY, &clip);
    }
    litehtml::document* Doc() { return m_doc.get(); }

    CString m_strSource;
    CString m_strBase;     // folder relative names are looked up in
    bool m_bNoScroll = false;
    int m_height = 0;      // of the window

    // The resolved path of a name in the page (empty for addresses with a scheme).
    CString Resolve(const char* name, const char* base = nullptr) const {
        CString n(Utf8ToWide(name ? name : ""));
        if (n.Left(7).CompareNoCase(L"file://") == 0) n = n.Mid(7);
        else if (HasScheme(n)) return CString();
        // The query and fragment are no part of the file name: with the base "/docs",
        // "img/a.png?x=1" becomes "/docs/img/a.png".
        int cut = n.FindOneOf(L"?#");
        if (cut >= 0) n = n.Left(cut);
        if (n.IsEmpty()) return CString();
        if (n[0] == L'/' || (n.GetLength() > 1 && n[1] == L':')) return n;
        // The base given with the call, for instance a style sheet's folder, comes before the
        // page's own. With neither, the name is returned as it stands.
        CString folder = base && *base ? CString(Utf8ToWide(base)) : m_strBase;
        return folder.IsEmpty() ? n : qel::JoinPath(folder, n);
    }

    // document_container
    litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        auto font = std::make_unique<CFont>();
        // A negative height asks for the character size and not the cell height, as CSS font sizes
        // do.
        font->CreateFont(-std::max(size, 1), 0, 0, 0, weight, italic == litehtml::fontStyleItalic, 0, 0,
                         DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, L"Liberation Sans");
        if (fm) {
            fm->ascent = font->Ascent();
            fm->descent = font->Descent();
            fm->height = font->CellHeight();
            fm->x_height = std::max(1, font->Ascent() / 2);
            // Spaces have to be drawn for underlined or struck text, or the line would break
            // between words.
            fm->draw_spaces = italic == litehtml::fontStyleItalic || decoration != 0;
        }
        m_fonts.push_back({std::move(font), decoration});
        // The handle is the index plus one, so the first font is 1 and 0 can stand for no font.
        // Entries are therefore never removed or reordered while the page lives.
        return m_fonts.size();
    }
    // Removing an entry would shift the handles of later fonts; all fonts go together with the
    // page.
    void delete_font(litehtml::uint_ptr) override {}
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
        const CFont* f = Font(font);
        return f ? f->TextWidth(Utf8ToWide(text)) : 0;
    }
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                   litehtml::web_color color, const litehtml::position& pos) override {
        const CFont* f = Font(font);
        if (!f) return;
        cairo_t* cr = Cairo(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        SetColour(cr, color);
        // The text is set on the bottom of its box: a box ending at 120 with a cell height of 16
        // starts the line at 104.
        const int top = pos.bottom() - f->CellHeight();
        f->DrawLine(cr, pos.x, top, Utf8ToWide(text));
        // Indexing is in range here, because Font returned an object for this handle.
        unsigned decoration = m_fonts[font - 1].decoration;
        auto line = [&](int y) {
            cairo_rectangle(cr, pos.x, y, pos.width, 1);
            cairo_fill(cr);
        };
        if (decoration & litehtml::font_decoration_underline) line(top + f->Ascent() + 1);
        if (decoration & litehtml::font_decoration_linethrough) line(top + f->Ascent() * 2 / 3);
        cairo_restore(cr);
    }
    // Assumes 96 dots per inch, the resolution also reported to media queries: 12 pt is 16 px.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return 13; }
    const litehtml::tchar_t* get_default_font_name() const override { return "Liberation Sans"; }
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        cairo_t* cr = Cairo(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        SetColour(cr, marker.color);
        const litehtml::position& p = marker.pos;
        switch (marker.marker_type) {
        case litehtml::list_style_type_circle:
            // The radius is half a pixel smaller than the box, so the one-pixel outline stays
            // inside it.
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0 - 0.5, 0, 2 * M_PI);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            break;
        case litehtml::list_style_type_square:
            cairo_rectangle(cr, p.x, p.y, p.width, p.height);
            cairo_fill(cr);
            break;
        default:
            cairo_arc(cr, p.x + p.width / 2.0, p.y + p.height / 2.0, p.width / 2.0, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        }
        cairo_restore(cr);
    }
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) override {
        // Fills the picture cache early; the size and background calls then find the picture by
        // its path.
        Image(Resolve(src, baseurl));
    }
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl,
                        litehtml::size& sz) override {
        cairo_surface_t* image = Image(Resolve(src, baseurl));
        // A picture that cannot be read takes no room in the layout.
        sz.width = image ? cairo_image_surface_get_width(image) : 0;
        sz.height = image ? cairo_image_surface_get_height(image) : 0;
    }
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        cairo_t* cr = Cairo(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        cairo_rectangle(cr, bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
        cairo_clip(cr);
        // A fully transparent colour means that no background colour is set.
        if (bg.color.alpha) {
            SetColour(cr, bg.color);
            cairo_paint(cr);
        }
        cairo_surface_t* image = bg.image.empty() ? nullptr : Image(Resolve(bg.image.c_str(), bg.baseurl.c_str()));
        if (image && bg.image_size.width > 0 && bg.image_size.height > 0) {
            const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
            cairo_translate(cr, bg.position_x, bg.position_y);
            // From here on one unit is one picture pixel. A picture 100 wide shown at 50 is scaled
            // by 0.5, and the rectangle below can use the natural size.
            cairo_scale(cr, double(bg.image_size.width) / w, double(bg.image_size.height) / h);
            cairo_set_source_surface(cr, image, 0, 0);
            if (bg.repeat == litehtml::background_repeat_no_repeat) {
                cairo_rectangle(cr, 0, 0, w, h);
                cairo_fill(cr);
            } else {
                // The pattern repeats in both directions and is bounded by the clip box set above.
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_REPEAT);
                cairo_paint(cr);
            }
        }
        cairo_restore(cr);
    }
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p,
                      bool) override {
        cairo_t* cr = Cairo(hdc);
        cairo_save(cr);
        ApplyClip(cr);
        // Each visible side is a plain filled strip, whatever its line style. Left and right are
        // drawn after top and bottom, so their colours win at the corners.
        auto side = [&](const litehtml::border& border, int x, int y, int w, int h) {
            if (border.width <= 0 || border.style == litehtml::border_style_none ||
                border.style == litehtml::border_style_hidden)
                return;
            SetColour(cr, border.color);
            cairo_rectangle(cr, x, y, w, h);
            cairo_fill(cr);
        };
        side(b.top, p.x, p.y, p.width, b.top.width);
        side(b.bottom, p.x, p.bottom() - b.bottom.width, p.width, b.bottom.width);
        side(b.left, p.x, p.y, b.left.width, p.height);
        side(b.right, p.right() - b.right.width, p.y, b.right.width, p.height);
        cairo_restore(cr);
    }
    void set_caption(const litehtml::tchar_t*) override {}
    void set_base_url(const litehtml::tchar_t* base) override {
        CString folder = Resolve(base);
        // An address that does not resolve to a local folder leaves the base unchanged, so
        // relative names still find their files.
        if (!folder.IsEmpty()) m_strBase = folder;
    }
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override {
        const char* rel = el->get_attr("rel");
        const char* href = el->get_attr("href");
        if (!rel || !href || litehtml::t_strcasecmp(rel, "stylesheet") != 0) return;
        CString path = Resolve(href);
        if (path.IsEmpty()) return;
        std::string css = WideToUtf8(ReadPageFile(path).Str());
        // The sheet's own folder goes along as its base, so that names inside the sheet are looked
        // up beside it and not beside the page.
        if (!css.empty()) doc->add_stylesheet(css.c_str(), WideToUtf8(FolderOf(path).Str()).c_str(), nullptr);
    }
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr&) override {
        // Links to a place within the same page are ignored.
        if (!url || !*url || *url == '#') return;
        CString address(Utf8ToWide(url));
        if (!HasScheme(address) || address.Left(7).CompareNoCase(L"file://") == 0) {
            CString path = Resolve(url);
            CString query;
            int cut = address.FindOneOf(L"?#");
            if (cut >= 0) query = address.Mid(cut);
            // Resolve drops the query, so it is put back: "b.htm?unitset=X" in "/docs" becomes
            // "/docs/b.htm?unitset=X". OnDocumentComplete reads the unit set from it later.
            address = path + query;
        }
        // Only noted here, because litehtml is still handling the click; OnLButtonUp picks it up
        // when that call has returned.
        m_anchor = address;
    }
    void set_cursor(const litehtml::tchar_t*) override {}
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_uppercase)
            for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        else if (tt == litehtml::text_transform_lowercase)
            for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        CString path = Resolve(url.c_str(), baseurl.c_str());
        // Returning without touching the text means that nothing is imported.
        if (path.IsEmpty()) return;
        text = WideToUtf8(ReadPageFile(path).Str());
        // Passed back by reference, so names inside the imported sheet are resolved from its
        // folder.
        baseurl = WideToUtf8(FolderOf(path).Str());
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override {
        m_clips.push_back(pos);
    }
    void del_clip() override {
        if (!m_clips.empty()) m_clips.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override {
        // Uses the window size stored by Relayout and Layout, which have to set it before the
        // document is rendered.
        client = litehtml::position(0, 0, m_width, m_height);
    }
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override {
        // Null lets litehtml create its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = m_width;
        media.height = media.device_height = m_height;
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "en";
        culture.clear();
    }

    CString m_anchor;  // the link the last click let go on

private:
    struct FontEntry {
        std::unique_ptr<CFont> font;
        unsigned decoration;
    };
    static cairo_t* Cairo(litehtml::uint_ptr hdc) { return reinterpret_cast<cairo_t*>(hdc); }
    static void SetColour(cairo_t* cr, const litehtml::web_color& c) {
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
    }
    const CFont* Font(litehtml::uint_ptr id) const {
        // Handles out of range, 0 included, give null; callers then measure nothing or draw
        // nothing.
        return id >= 1 && id <= m_fonts.size() ? m_fonts[id - 1].font.get() : nullptr;
    }
    void ApplyClip(cairo_t* cr) const {
        // Each cairo clip narrows the one before, so the result is the overlap of all open boxes.
        // It also stays in force, which is why callers wrap their drawing in cairo_save and
        // cairo_restore.
        for (const litehtml::position& c : m_clips) {
            cairo_rectangle(cr, c.x, c.y, c.width, c.height);
            cairo_clip(cr);
        }
    }
    // A picture file as a cairo surface (cached; null when it cannot be read).
    cairo_surface_t* Image(const CString& path) {
        if (path.IsEmpty()) return nullptr;
        const std::string key = WideToUtf8(path.Str());
        auto found = m_images.find(key);
        // Failures are cached as null too, so a missing picture is not looked up on disk at each
        // repaint.
        if (found != m_images.end()) return found->second;
        cairo_surface_t* surface = nullptr;
        CImageFile file;
        file.SetQuiet(true);
        CString native(Utf8ToWide(qel::NativePath(path)));
        int dot = native.ReverseFind(L'.');
        CString ending = dot < 0 ? CString() : native.Mid(dot);
        ending.MakeLower();
        bool loaded = false;
        // The reader is chosen by the file's ending, not its contents; other endings leave the
        // surface null.
        if (ending == L".png") loaded = file.LoadPng(native);
        else if (ending == L".bmp") loaded = file.LoadBmp(native, false, 0);
        else if (ending == L".jpg" || ending == L".jpeg") loaded = file.LoadJpeg(native);
        if (loaded && file.HasPixels()) {
            const int w = file.GetWidth(), h = file.GetHeight();
            surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            const int stride = cairo_image_surface_get_stride(surface);
            unsigned char* data = cairo_image_surface_get_data(surface);
            const std::vector<uint8_t>& px = file.GetPixels();
            for (int y = 0; y < h; ++y) {
                // Cairo may pad its rows, so the target steps by the stride while the source is
                // packed at four bytes a pixel.
                uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = &px[(size_t(y) * w + x) * 4];
                    const uint32_t a = p[3];
                    // Cairo expects colours already multiplied by alpha: a channel of 200 with
                    // alpha 128 is stored as 100. The first source byte goes to the red bits and
                    // the third to the blue ones.
                    row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
                }
            }
            // Tells cairo that the pixels were written directly, so that it does not draw from an
            // older copy.
            cairo_surface_mark_dirty(surface);
        }
        m_images[key] = surface;
        return surface;
    }

    std::shared_ptr<litehtml::document> m_doc;
    std::vector<FontEntry> m_fonts;
    // Surfaces by resolved path, owned by the page; null marks a picture that failed to load.
    std::map<std::string, cairo_surface_t*> m_images;
    std::vector<litehtml::position> m_clips;
    int m_width = 0;
};

}  // namespace qel::html

using qel::html::CPage;

CHtmlCtrl::CHtmlCtrl() = default;

CHtmlCtrl::~CHtmlCtrl() {
    // Done while the object is still a CHtmlCtrl, so its own WindowProc handles WM_DESTROY and
    // drops the page.
    if (m_hWnd) DestroyWindow();
}

BOOL CHtmlCtrl::CreateCtrl(DWORD style, const CRect& rect, CWnd* parent, UINT id) {
    if (!Create(nullptr, nullptr, style | WS_CHILD | WS_VSCROLL, rect, parent, id)) return FALSE;
    // The blank page arrives through a posted message. Text given to SetHtml before that waits in
    // m_strHtml and is written when the blank page is complete.
    Navigate(L"About:Blank");
    return TRUE;
}

bool CHtmlCtrl::SetHtml(const CString& text) {
    m_strHtml = text;
    // Returns false when the text is shown at once and true when it has to wait for the blank
    // page.
    if (m_bBlankLoaded) {
        WriteHtml();
        return false;
    }
    return true;
}

bool CHtmlCtrl::WriteHtml() {
    // The current page supplies the base folder, so there is nothing to write into before the
    // first page exists.
    if (!m_page) return false;
    ShowSource(m_strHtml, m_page->m_strBase);
    if (m_bHideScrollBars) SetScrollNo();
    return false;
}

CString CHtmlCtrl::GetBodyHtml() const {
    if (!m_page) return CString();
    const std::wstring& s = m_page->m_strSource.Str();
    BodySpan span = FindBody(s);
    // Taken from the source text and not from the laid-out document; a source without a body tag
    // is returned whole.
    return CString(s.substr(span.begin, span.end - span.begin));
}

CString CHtmlCtrl::GetTitle() const {
    if (!m_page) return CString();
    const std::wstring& s = m_page->m_strSource.Str();
    auto [begin, end] = FindTitle(s);
    return begin == std::wstring::npos ? CString() : CString(s.substr(begin, end - begin));
}

int CHtmlCtrl::GetPageHeight() const { return m_page ? m_page->Height() : 0; }

void CHtmlCtrl::Navigate(const CString& address) {
    bool cancel = false;
    OnBeforeNavigate2(address, &cancel);
    if (cancel) return;
    // A second call before the message arrives replaces the address. The first message then loads
    // the newer one, and the second finds nothing pending.
    m_strPending = address;
    m_nPendingHistory = -1;
    PostMessage(kMsgCompleteNavigation);
}

void CHtmlCtrl::GoBack() {
    if (m_nHistory <= 0) return;
    Navigate(m_history[m_nHistory - 1]);
    // Set after Navigate, which resets it to -1. The load runs from a posted message, so the index
    // is in place by then, and the history position moves instead of gaining an entry.
    if (!m_strPending.IsEmpty()) m_nPendingHistory = m_nHistory - 1;
}

void CHtmlCtrl::GoForward() {
    if (m_nHistory + 1 >= static_cast<int>(m_history.size())) return;
    Navigate(m_history[m_nHistory + 1]);
    if (!m_strPending.IsEmpty()) m_nPendingHistory = m_nHistory + 1;
}

CString CHtmlCtrl::FileOfAddress(const CString& address) const {
    CString path = address;
    if (path.Left(7).CompareNoCase(L"file://") == 0) path = path.Mid(7);
    else if (HasScheme(path)) return CString();  // offline: nothing from the network
    int cut = path.FindOneOf(L"?#");
    if (cut >= 0) path = path.Left(cut);
    if (path.IsEmpty()) return CString();
    if (path[0] == L'/' || (path.GetLength() > 1 && path[1] == L':')) return path;
    // A relative address starts from the folder of the page on show; before the first real page,
    // or on the blank one, it starts from the program folder.
    CString folder = m_page && !m_strAddress.IsEmpty() && !IsBlankAddress(m_strAddress) ? m_page->m_strBase
                                                                                          : qel::GetProgramFolder();
    return qel::JoinPath(folder, path);
}

void CHtmlCtrl::CompleteNavigation() {
    if (m_strPending.IsEmpty()) return;
    // Copied and cleared first, because the handlers called below may start another navigation,
    // whose pending address must not be wiped afterwards.
    const CString address = m_strPending;
    const int historyIndex = m_nPendingHistory;
    m_strPending.Empty();
    m_nPendingHistory = -1;
    if (IsBlankAddress(address)) {
        ShowSource(L"<html><head></head><body></body></html>", qel::GetProgramFolder());
        m_strAddress = address;
        // Passes this exact spelling, whatever the case of the address, because OnDocumentComplete
        // compares against it. The blank page is not entered in the history.
        OnDocumentComplete(L"about:Blank");
        return;
    }
    const CString file = FileOfAddress(address);
    // The address, history and button states also stay as they were, and no completion is
    // reported.
    if (file.IsEmpty() || !qel::FileExists(file)) return;  // refused: the page stays
    ShowSource(ReadPageFile(file), FolderOf(file));
    m_strAddress = address;
    if (historyIndex >= 0) {
        m_nHistory = historyIndex;
    } else {
        // A new address drops the entries ahead of the current one: with A, B, C and the position
        // on A, going to D leaves A, D and the position on D.
        m_history.resize(m_nHistory + 1);
        m_history.push_back(address);
        m_nHistory = static_cast<int>(m_history.size()) - 1;
    }
    UpdateCommandState();
    OnDocumentComplete(address);
}

void CHtmlCtrl::UpdateCommandState() {
    // Command 1 stands for forward and 2 for back. Forward needs an entry after the current one,
    // back an entry before it.
    OnCommandStateChange(1, m_nHistory + 1 < static_cast<int>(m_history.size()));
    OnCommandStateChange(2, m_nHistory > 0);
}

void CHtmlCtrl::OnCommandStateChange(long command, bool enabled) {
    if (command == 1) m_bCanGoForward = enabled;
    else if (command == 2) m_bCanGoBack = enabled;
}

void CHtmlCtrl::OnBeforeNavigate2(const CString& address, bool* cancel) {
    // The callback is asked first, and its refusal ends the matter without a notification.
    if (m_pCallback && !m_pCallback->OnBeforeNavigate(address)) {
        *cancel = true;
        return;
    }
    CWnd* receiver = GetParent();
    // A CGeneralWindow around the control is only a frame, so the window beyond it gets the
    // notification.
    if (receiver && dynamic_cast<CGeneralWindow*>(receiver)) receiver = receiver->GetParent();
    if (!receiver) return;
    HTMLCTRLNOTIFY nm;
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = HTMLN_BEFORENAVIGATE;
    nm.strAddress = address;
    // The message is sent, not posted, so the structure on the stack stays valid and bCancel can
    // be read on return.
    receiver->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
    if (nm.bCancel) *cancel = true;
}

void CHtmlCtrl::OnDocumentComplete(const CString& address) {
    // From now on SetHtml can write directly. WriteHtml also replaces m_page, so the steps below
    // work on the text just written.
    if (address == L"about:Blank") {
        m_bBlankLoaded = true;
        WriteHtml();
    }
    if (m_page) {
        // Kept unchanged to find out later whether the callback or the placeholders altered the
        // body.
        const CString body = GetBodyHtml();
        m_strHtml = body;
        CString query = CBCString::TextAfter(address, L"?");
        // For "a.htm?unitset=X&p=1" the name is "X". Without a name or services the unit set stays
        // null, and the placeholders are expanded without one.
        CString name = CBCString::TextBefore(CBCString::TextAfter(query, L"unitset="), L"&");
        const CUnitset* unitset = nullptr;
        if (!name.IsEmpty() && g_pHtmlPageServices) unitset = g_pHtmlPageServices->SelectUnitset(name);
        if (m_pCallback) m_pCallback->EditPageHtml(m_strHtml);
        // Runs after the callback, so placeholders in text that the callback added are expanded as
        // well.
        if (g_pHtmlPageServices) m_strHtml = g_pHtmlPageServices->ExpandManualPlaceholders(m_strHtml, unitset);
        std::wstring source = m_page->m_strSource.Str();
        bool changed = false;
        if (m_strHtml != body) {
            BodySpan span = FindBody(source);
            source.replace(span.begin, span.end - span.begin, m_strHtml.Str());
            changed = true;
        }
        m_strTitle = GetTitle();
        if (g_pHtmlPageServices) {
            CString title = g_pHtmlPageServices->ExpandManualPlaceholders(m_strTitle, unitset);
            // Searched again in the edited source, because a new body of another length can move
            // the positions.
            auto [begin, end] = FindTitle(source);
            if (title != m_strTitle && begin != std::wstring::npos) {
                source.replace(begin, end - begin, title.Str());
                changed = true;
            }
            m_strTitle = title;
        }
        if (changed) {
            // Saved because ShowSource builds a new page, which knows only its body tag and would
            // lose a setting made by SetScrollNo.
            const bool noScroll = m_page->m_bNoScroll;
            ShowSource(CString(source), m_page->m_strBase);
            if (noScroll) SetScrollNo();
        }
        CWnd* parent = GetParent();
        if (auto* browser = dynamic_cast<IHtmlPageTitleTarget*>(parent ? parent->GetParent() : nullptr))
            browser->SetPageTitle(m_strTitle);
        if (m_pCallback) m_pCallback->OnPageLoaded(m_strTitle);
    }
    if (m_bHideScrollBars) SetScrollNo();
    CWnd* parent = GetParent();
    if (parent && dynamic_cast<CGeneralWindow*>(parent) && parent->GetParent()) {
        HTMLCTRLNOTIFY nm;
        nm.hdr.hwndFrom = m_hWnd;
        nm.hdr.idFrom = GetDlgCtrlID();
        nm.hdr.code = HTMLN_DOCUMENTCOMPLETE;
        nm.strAddress = address;
        // Sent last, so the receiver sees the expanded page and its final title. Without a
        // CGeneralWindow around the control nothing is sent.
        parent->GetParent()->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(&nm));
    }
}

void CHtmlCtrl::ShowSource(const CString& source, const CString& baseFolder) {
    // The new page is built before the old one is freed. Callers depend on this, as they pass the
    // old page's m_strBase by reference.
    m_page = std::make_unique<CPage>(source, baseFolder);
    m_nScrollY = 0;
    Relayout();
}

void CHtmlCtrl::SetScrollNo() {
    // A page already without a bar is not laid out again.
    if (!m_page || m_page->m_bNoScroll) return;
    m_page->m_bNoScroll = true;
    Relayout();
}

void CHtmlCtrl::Relayout() {
    if (!m_page || !m_hWnd) return;
    CRect window;
    GetWindowRect(&window);
    // Lay out for the width without a bar first; a page that is then too
    // high gets the bar and is laid out again for what is left.
    m_page->m_height = window.Height();
    m_page->Layout(window.Width());
    // Measured against the whole window and not the client area, so a bar left from the page
    // before does not affect the choice.
    const bool bar = !m_page->m_bNoScroll && m_page->Height() > window.Height();
    if (bar) m_page->Layout(window.Width() - kScrollBarSize);
    UpdateScrollBar();
    Invalidate(FALSE);
}

void CHtmlCtrl::UpdateScrollBar() {
    CRect window;
    GetWindowRect(&window);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    const int height = GetPageHeight();
    if (m_page && !m_page->m_bNoScroll && height > window.Height()) {
        si.nMax = height;
        si.nPage = window.Height();
        // A page 900 high in a window of 300 can scroll from 0 to 600; a position left over from a
        // longer layout is pulled back.
        m_nScrollY = std::clamp(m_nScrollY, 0, height - window.Height());
    } else {
        si.nMax = 0;
        si.nPage = 0;
        // A high page whose bar is switched off keeps its position, because the wheel can still
        // scroll it.
        if (!m_page || height <= window.Height()) m_nScrollY = 0;
    }
    si.nPos = m_nScrollY;
    SetScrollInfo(SB_VERT, &si, TRUE);
}

void CHtmlCtrl::ScrollTo(int y) {
    CRect client;
    GetClientRect(&client);
    const int most = std::max(0, GetPageHeight() - client.Height());
    // Callers may pass any value, such as the full page height to reach the end.
    y = std::clamp(y, 0, most);
    if (y == m_nScrollY) return;
    m_nScrollY = y;
    SetScrollPos(SB_VERT, y, TRUE);
    Invalidate(FALSE);
}

BOOL CHtmlCtrl::PreTranslateMessage(MSG* msg) {
    // No context menu: right presses end here.
    if (msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONDBLCLK || msg->message == WM_RBUTTONUP)
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CHtmlCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kMsgCompleteNavigation) {
        CompleteNavigation();
        return 0;
    }
    // Handlers that run after this find m_page null and do nothing with it.
    if (message == WM_DESTROY) m_page.reset();
    return CWnd::WindowProc(message, wParam, lParam);
}

void CHtmlCtrl::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty()) return;
    // The page is composed in a bitmap and copied in one step, so no half-drawn state appears on
    // the screen.
    CBitmap picture;
    picture.CreateBitmap(client.Width(), client.Height());
    cairo_t* cr = cairo_create(picture.Surface());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (m_page) m_page->Draw(cr, m_nScrollY, client);
    cairo_destroy(cr);
    // Pending cairo drawing has to be in the bitmap before BitBlt reads it.
    cairo_surface_flush(picture.Surface());
    CDC memory;
    memory.CreateCompatibleDC(&dc);
    memory.SelectObject(&picture);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
}

void CHtmlCtrl::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    // Without the flag, Relayout would be entered again from inside its own call to
    // UpdateScrollBar.
    if (m_bSizing) return;  // the bar coming or going sizes the client again
    m_bSizing = true;
    Relayout();
    m_bSizing = false;
}

void CHtmlCtrl::OnLButtonDown(UINT, CPoint point) {
    if (!m_page || !m_page->Doc()) return;
    litehtml::position::vector boxes;
    // litehtml takes the point twice, in page and in window coordinates. With a scroll position of
    // 200, a press at row 50 is row 250 of the page.
    if (m_page->Doc()->on_lbutton_down(point.x, point.y + m_nScrollY, point.x, point.y, boxes)) Invalidate(FALSE);
}

void CHtmlCtrl::OnLButtonUp(UINT, CPoint point) {
    if (!m_page || !m_page->Doc()) return;
    litehtml::position::vector boxes;
    // Cleared first, so that only a link reported during this release is followed.
    m_page->m_anchor.Empty();
    if (m_page->Doc()->on_lbutton_up(point.x, point.y + m_nScrollY, point.x, point.y, boxes)) Invalidate(FALSE);
    if (m_page && !m_page->m_anchor.IsEmpty()) {
        // Copied before it is cleared, as Navigate needs the text after the page's own copy is
        // empty.
        CString address = m_page->m_anchor;
        m_page->m_anchor.Empty();
        Navigate(address);
    }
}

void CHtmlCtrl::OnMouseMove(UINT, CPoint point) {
    if (!m_page || !m_page->Doc()) return;
    litehtml::position::vector boxes;
    // Repaints only when the pointer's move changed the look of an element, such as a hover style.
    if (m_page->Doc()->on_mouse_over(point.x, point.y + m_nScrollY, point.x, point.y, boxes)) Invalidate(FALSE);
}

BOOL CHtmlCtrl::OnMouseWheel(UINT, short delta, CPoint) {
    // One notch of 120 moves 40 pixels and 240 moves 80; wheel up is positive and lowers the
    // position.
    ScrollTo(m_nScrollY - delta / 120 * kHtmlCtrlLineStep);
    return TRUE;
}

void CHtmlCtrl::OnVScroll(UINT code, UINT pos, CWnd*) {
    CRect client;
    GetClientRect(&client);
    switch (code) {
    case SB_LINEUP: ScrollTo(m_nScrollY - kHtmlCtrlLineStep); break;
    case SB_LINEDOWN: ScrollTo(m_nScrollY + kHtmlCtrlLineStep); break;
    case SB_PAGEUP: ScrollTo(m_nScrollY - client.Height()); break;
    case SB_PAGEDOWN: ScrollTo(m_nScrollY + client.Height()); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(static_cast<int>(pos)); break;
    case SB_TOP: ScrollTo(0); break;
    // Deliberately past the end; ScrollTo limits it to the last full view.
    case SB_BOTTOM: ScrollTo(GetPageHeight()); break;
    default: break;
    }
}
