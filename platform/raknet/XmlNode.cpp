/*
 * Parses XML text into a tree of shared elements and answers lookups on it by name and position.
 * ParseString makes one pass over the text with a stack of open elements, attaching each text, raw
 * section and child to the innermost one. Malformed input gives an empty node instead of an
 * exception, and the accessors accept an empty node, so lookups can be chained without a check at
 * each step. Names are compared without regard to case throughout.
 */
#include "platform/raknet/XmlNode.h"

#include <strings.h>

#include <cctype>
#include <vector>

// Each kind of content has its own vector, and order ties them together as pairs of kind and
// index. For "x<b/>y" it holds (Text,0), (Child,0), (Text,1).
struct XmlNode::Element {
    std::string name;
    bool declaration = false;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::string> texts;
    std::vector<std::string> clears;
    std::vector<XmlNode> children;
    enum Kind { Text, Clear, Child };
    std::vector<std::pair<Kind, size_t>> order;  // how the items appeared
};

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// pos must not exceed text.size(), or the unsigned subtraction wraps to a huge number. The
// callers' loop conditions ensure this.
bool StartsNoCase(std::string_view text, size_t pos, std::string_view prefix) {
    return text.size() - pos >= prefix.size() && EqualNoCase(text.substr(pos, prefix.size()), prefix);
}

// Deeper nesting than any description needs is refused (freeing it would recurse as deep).
constexpr size_t kMaxDepth = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trim(std::string s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// The colon is included, so a namespace prefix stays in the stored name; GetChild strips it when
// it compares.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
}

// Clear sections: opening and closing marks.
constexpr std::pair<std::string_view, std::string_view> kClearMarks[] = {
    {"<![CDATA[", "]]>"}, {"<PRE>", "</PRE>"}, {"<Script>", "</Script>"}, {"<!--", "-->"}, {"<!DOCTYPE", ">"},
};

size_t FindNoCase(std::string_view text, std::string_view what, size_t from) {
    for (size_t i = from; i + what.size() <= text.size(); ++i)
        if (StartsNoCase(text, i, what)) return i;
    return std::string_view::npos;
}

}  // namespace

// Works in a single pass and never rereads its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Entities outside the table, numeric ones included, are copied unchanged.
std::string XmlDecodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (auto [name, c] : kEntities) {
                if (StartsNoCase(text, i, name)) {
                    out += c;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

XmlNode XmlNode::ParseString(std::string_view text, const char* tag) {
    // A nameless element holds the top-level items, so the stack is never empty. The stack's raw
    // pointers stay valid because each element is owned by its parent's children from the moment
    // it is added, and growth of that vector moves the nodes, not the elements.
    auto top = std::make_shared<Element>();
    std::vector<Element*> open{top.get()};
    auto addChild = [&](const std::shared_ptr<Element>& e) {
        Element* parent = open.back();
        parent->order.push_back({Element::Child, parent->children.size()});
        parent->children.push_back(XmlNode(e));
    };
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] != '<') {
            const size_t end = std::min(text.find('<', pos), text.size());
            // Decoded first and trimmed after, so the whitespace between tags yields nothing and
            // leaves no empty entries in texts.
            std::string t = Trim(XmlDecodeEntities(text.substr(pos, end - pos)));
            if (!t.empty()) {
                open.back()->order.push_back({Element::Text, open.back()->texts.size()});
                open.back()->texts.push_back(std::move(t));
            }
            pos = end;
            continue;
        }
        bool clear = false;
        // These sections must be tried before ordinary tags, because their content may hold '<'
        // that is not markup. They are stored raw with their marks and without decoding, so
        // GetText does not return them; one that is never closed fails the parse.
        for (auto [opening, closing] : kClearMarks) {
            if (!StartsNoCase(text, pos, opening)) continue;
            const size_t end = FindNoCase(text, closing, pos + opening.size());
            if (end == std::string_view::npos) return XmlNode();
            open.back()->order.push_back({Element::Clear, open.back()->clears.size()});
            open.back()->clears.emplace_back(text.substr(pos, end + closing.size() - pos));
            pos = end + closing.size();
            clear = true;
            break;
        }
        if (clear) continue;

        if (pos + 1 < text.size() && text[pos + 1] == '/') {
            const size_t end = text.find('>', pos);
            if (end == std::string_view::npos) return XmlNode();
            const std::string name = Trim(std::string(text.substr(pos + 2, end - pos - 2)));
            // Looks from the innermost open element outwards and closes the match with everything
            // inside it. With top, a, b, c open, "</b>" matches at index 2 and leaves top and a.
            // Index 0 is never closed, and a closing tag that matches nothing is ignored.
            for (size_t i = open.size(); i-- > 1;) {
                if (EqualNoCase(open[i]->name, name)) {
                    open.resize(i);
                    break;
                }
            }
            pos = end + 1;
            continue;
        }

        auto e = std::make_shared<Element>();
        size_t p = pos + 1;
        if (p < text.size() && text[p] == '?') {
            e->declaration = true;
            ++p;
        }
        const size_t nameStart = p;
        while (p < text.size() && IsNameChar(text[p])) ++p;
        if (p == nameStart) return XmlNode();
        e->name = std::string(text.substr(nameStart, p - nameStart));
        bool selfClosing = false;
        for (;;) {
            while (p < text.size() && IsBlank(text[p])) ++p;
            if (p >= text.size()) return XmlNode();
            if (text[p] == '>') {
                ++p;
                break;
            }
            if ((text[p] == '/' || text[p] == '?') && p + 1 < text.size() && text[p + 1] == '>') {
                // Only "/>" makes the element self-closing; "?>" ends the tag but leaves the
                // declaration open.
                selfClosing = text[p] == '/';
                p += 2;
                break;
            }
            const size_t attrStart = p;
            while (p < text.size() && IsNameChar(text[p])) ++p;
            // A character that cannot start an attribute name ends the parse. Without this test p
            // would not advance and the loop would never finish.
            if (p == attrStart) return XmlNode();
            std::string attrName(text.substr(attrStart, p - attrStart));
            std::string value;
            while (p < text.size() && IsBlank(text[p])) ++p;
            // An attribute without '=' is kept with an empty value.
            if (p < text.size() && text[p] == '=') {
                ++p;
                while (p < text.size() && IsBlank(text[p])) ++p;
                if (p >= text.size()) return XmlNode();
                if (text[p] == '"' || text[p] == '\'') {
                    const size_t close = text.find(text[p], p + 1);
                    if (close == std::string_view::npos) return XmlNode();
                    value = XmlDecodeEntities(text.substr(p + 1, close - p - 1));
                    p = close + 1;
                } else {
                    // An unquoted value also stops at '/', so the end of "<a b=c/>" is still seen
                    // as self-closing.
                    const size_t vs = p;
                    while (p < text.size() && !IsBlank(text[p]) && text[p] != '>' && text[p] != '/') ++p;
                    value = XmlDecodeEntities(text.substr(vs, p - vs));
                }
            }
            e->attributes.emplace_back(std::move(attrName), std::move(value));
        }
        addChild(e);
        // A declaration stays open: what follows it is read as its content.
        if (!selfClosing) open.push_back(e.get());
        // The count includes the nameless top, so at most 255 elements may be open at once.
        if (open.size() > kMaxDepth) return XmlNode();
        pos = p;
    }

    XmlNode root(top);
    if (!tag) return root;
    const Element* scope = top.get();
    // Since a declaration stays open, in "<?xml?><root>" the root is a child of the xml element.
    // The loop therefore steps into a declaration it meets and restarts there: i becomes the
    // largest size_t, and the ++i wraps it to 0. Apart from that, only direct children are
    // compared.
    for (size_t i = 0; i < scope->children.size(); ++i) {
        const XmlNode& child = scope->children[i];
        if (EqualNoCase(child.m->name, tag) && !child.m->declaration) return child;
        if (child.m->declaration) {
            scope = child.m.get();
            i = size_t(-1);
        }
    }
    return XmlNode();
}

const std::string& XmlNode::Name() const {
    // An empty node needs something that outlives the call to return a reference to.
    static const std::string kNone;
    return m ? m->name : kNone;
}

bool XmlNode::IsDeclaration() const { return m && m->declaration; }

int XmlNode::ChildCount(const char* name) const {
    if (!m || !name) return 0;
    int n = 0;
    // Compares the whole stored name, prefix included, whereas GetChild compares what follows the
    // prefix.
    for (const XmlNode& c : m->children) n += EqualNoCase(c.m->name, name);
    return n;
}

XmlNode XmlNode::GetChild(const char* name, int i) const {
    if (!m || !name) return XmlNode();
    for (const XmlNode& c : m->children) {
        std::string_view local = c.m->name;
        const size_t colon = local.find(':');
        if (colon != std::string_view::npos) local.remove_prefix(colon + 1);
        // i drops only when the name matches, so it counts matches, not positions. Among children
        // a, b, a, asking for "a" with i = 1 passes the first and returns the last. A negative i
        // never reaches 0 and gives an empty node.
        if (EqualNoCase(local, name) && i-- == 0) return c;
    }
    return XmlNode();
}

std::optional<std::string> XmlNode::GetText(int i) const {
    // i counts pieces of text: "one<b/>two" has "one" at 0 and "two" at 1. An element without text
    // gives nullopt, not an empty string.
    if (!m || i < 0 || size_t(i) >= m->texts.size()) return std::nullopt;
    return m->texts[size_t(i)];
}

std::optional<std::string> XmlNode::GetAttribute(const char* name) const {
    if (!m || !name) return std::nullopt;
    for (const auto& [n, v] : m->attributes)
        if (EqualNoCase(n, name)) return v;
    return std::nullopt;
}

int XmlNode::ClearCount() const { return m ? int(m->clears.size()) : 0; }
