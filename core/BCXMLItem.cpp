/*
 * Parses tag text into a tree of owned items and looks items up by tag, index or path. Templates
 * hold the logic once, and the 8-bit and wide classes are thin wrappers over them. A parse walks
 * one cursor through the text: each level adds children to its item, calls itself for a child's
 * contents and resumes at the position that call returns.
 */
#include "core/BCXMLItem.h"

#include <climits>

namespace {

// The tag-text parser for both forms. Besides the depth bound it remembers
// the last "<" and ">" searches: the cursor only moves forward, so a run of
// stray brackets costs one pass instead of one pass per bracket.
//
// Values of well-formed text never overlap, so together they hold at most the
// text itself. Stray ">" make nested empty tags whose values overlap; the value
// budget stops such text before it multiplies the input in memory.
template <typename Item, typename Str>
class CTagTextParser {
public:
    using Char = typename Str::value_type;
    static constexpr size_t npos = Str::npos;

    // A text of 1,000 characters may spend 6,096 on values. The parser keeps a reference to the
    // text, which must outlive it.
    explicit CTagTextParser(const Str& text) : m_text(text), m_valueBudget(2 * text.size() + 4096) {}

    // Returns the position where the parent level goes on. For "<a>1<b>2</b></a>" the top level
    // adds a with value "1" and descends at 3; that level adds b with "2" and descends at 7.
    // "</b>" returns 12, "</a>" returns 16, and no tag is left there.
    size_t ParseLevel(Item& item, size_t pos, int depth) {
        Str tag;
        size_t after = 0;
        for (;;) {
            if (!NextTag(pos, tag, after)) return pos;
            if (!tag.empty() && tag.front() == Char('/')) return after;  // any closing tag ends the level
            if (!tag.empty() && tag.back() == Char('/')) {               // <x/>
                item.AddChild(tag, Str());
                pos = after;
                continue;
            }
            if (tag.size() == 2 && tag[0] == Char('b') && tag[1] == Char('r')) {  // <br> opens nothing
                item.AddChild(tag, Str());
                pos = after;
                continue;
            }
            // Such a value may hold brackets: "<t:>a<b</t:>" gives a child tagged "t:" with the
            // value "a<b". The other branch would stop at the first "<".
            if (!tag.empty() && tag.back() == Char(':')) {  // raw leaf: value runs to </tag:>
                Str closing;
                closing += Char('<');
                closing += Char('/');
                closing += tag;
                closing += Char('>');
                size_t end = m_text.find(closing, after);
                // Returning pos unchanged lets each parent level meet the same unfinished tag and
                // stop there too, so the caller learns where parsing broke off.
                if (end == npos) return pos;
                // A position at the end of the text leaves the parent levels no tag to find, so
                // the whole parse ends; children already added stay.
                if (!Spend(end - after)) return m_text.size();
                item.AddChild(tag, m_text.substr(after, end - after));
                pos = end + closing.size();
                continue;
            }
            size_t valueEnd = Find(m_lt, Char('<'), after);
            if (valueEnd == npos) return pos;
            if (!Spend(valueEnd - after)) return m_text.size();
            Item* child = item.AddChild(tag, m_text.substr(after, valueEnd - after));
            // Tested after the child is added: an item at the 200th level keeps its tag and value,
            // but its contents are not parsed.
            if (depth + 1 >= kMaxTagTextDepth) return m_text.size();
            pos = ParseLevel(*child, after, depth + 1);
        }
    }

private:
    struct Search {
        size_t from = npos;    // where the last search started
        size_t found = npos;   // what it found
    };

    bool Spend(size_t valueLength) {
        if (valueLength > m_valueBudget) return false;
        m_valueBudget -= valueLength;
        return true;
    }

    size_t Find(Search& s, Char c, size_t from) {
        // An earlier answer holds for a later start that has not passed it: a search from 10 that
        // found 50 also answers one from 30, while 51 needs a new search. A start before the
        // remembered one also searches again.
        bool reusable = s.from != npos && from >= s.from && (s.found == npos || s.found >= from);
        if (!reusable) {
            s.from = from;
            s.found = m_text.find(c, from);
        }
        return s.found;
    }

    // CBCString::FindNextTag's rule: "<" and ">" are searched independently.
    bool NextTag(size_t from, Str& tag, size_t& after) {
        size_t open = Find(m_lt, Char('<'), from);
        size_t close = Find(m_gt, Char('>'), from);
        if (open == npos || close == npos) return false;
        tag = close > open ? m_text.substr(open + 1, close - open - 1) : Str();
        after = close + 1;
        return true;
    }

    const Str& m_text;
    size_t m_valueBudget;  // characters values may still take
    Search m_lt;  // last search for "<"
    Search m_gt;  // last search for ">"
};

template <typename Item, typename Str>
int ParseText(Item& item, const Str& text, int position) {
    if (position < 0) position = 0;
    // The result is an int, so text longer than INT_MAX is not parsed. A position at or past the
    // end comes back unchanged and adds nothing.
    if (text.size() > static_cast<size_t>(INT_MAX) || static_cast<size_t>(position) >= text.size()) return position;
    CTagTextParser<Item, Str> parser(text);
    return static_cast<int>(parser.ParseLevel(item, static_cast<size_t>(position), 0));
}

template <typename Item, typename Str>
Item* FindChildIn(const typename Item::Children& children, const Str& tag, int index) {
    if (index < 0) return nullptr;
    for (const auto& child : children) {
        // index drops only on a tag match, since && skips the decrement otherwise. With children
        // a, b, a and index 1, the first a lowers it to 0, b is passed over and the second a is
        // returned.
        if (child->GetTag() == tag && index-- == 0) return child.get();
    }
    return nullptr;
}

template <typename Item, typename Str>
int CountChildrenIn(const typename Item::Children& children, const Str& tag) {
    int n = 0;
    for (const auto& child : children)
        if (child->GetTag() == tag) ++n;
    return n;
}

}  // namespace

// 8-bit form

CBCXMLItem::CBCXMLItem(std::string tag, std::string value) : m_strTag(std::move(tag)), m_strValue(std::move(value)) {}

CBCXMLItem::~CBCXMLItem() = default;

// The returned pointer stays valid while more children are added, because the vector moves its
// unique_ptrs and not the items. Clear on this item ends its life.
CBCXMLItem* CBCXMLItem::AddChild(std::string tag, std::string value) {
    m_children.push_back(std::make_unique<CBCXMLItem>(std::move(tag), std::move(value)));
    return m_children.back().get();
}

void CBCXMLItem::Clear() {
    m_strTag.clear();
    m_strValue.clear();
    m_children.clear();
}

CBCXMLItem* CBCXMLItem::FindChild(const std::string& tag, int index) const {
    return FindChildIn<CBCXMLItem>(m_children, tag, index);
}

std::string CBCXMLItem::GetChildValue(const std::string& tag, int index) const {
    const CBCXMLItem* child = FindChild(tag, index);
    return child ? child->m_strValue : std::string();
}

int CBCXMLItem::CountChildren(const std::string& tag) const { return CountChildrenIn<CBCXMLItem>(m_children, tag); }

// The first empty tag ends the path and later tags are ignored. An index of 2 with tags "a" and
// "b" gives the third b under the first a.
CBCXMLItem* CBCXMLItem::FindByPath(const std::string& tag1, const std::string& tag2, const std::string& tag3,
                                   const std::string& tag4, int index) const {
    if (tag1.empty()) return const_cast<CBCXMLItem*>(this);
    const std::string* tags[] = {&tag1, &tag2, &tag3, &tag4};
    int n = 1;
    while (n < 4 && !tags[n]->empty()) ++n;
    const CBCXMLItem* item = this;
    for (int k = 0; k < n && item; ++k) item = item->FindChild(*tags[k], k == n - 1 ? index : 0);
    return const_cast<CBCXMLItem*>(item);
}

std::string CBCXMLItem::GetValueByPath(const std::string& tag1, const std::string& tag2, const std::string& tag3,
                                       const std::string& tag4, int index) const {
    const CBCXMLItem* item = FindByPath(tag1, tag2, tag3, tag4, index);
    return item ? item->m_strValue : std::string();
}

int CBCXMLItem::Parse(const std::string& text, int position) { return ParseText(*this, text, position); }

// Wide form

CBCXMLItemUnicode::CBCXMLItemUnicode(CString tag, CString value)
    : m_strTag(std::move(tag)), m_strValue(std::move(value)) {}

CBCXMLItemUnicode::~CBCXMLItemUnicode() = default;

CBCXMLItemUnicode* CBCXMLItemUnicode::AddChild(CString tag, CString value) {
    m_children.push_back(std::make_unique<CBCXMLItemUnicode>(std::move(tag), std::move(value)));
    return m_children.back().get();
}

void CBCXMLItemUnicode::Clear() {
    m_strTag.Empty();
    m_strValue.Empty();
    m_children.clear();
}

CBCXMLItemUnicode* CBCXMLItemUnicode::FindChild(const CString& tag, int index) const {
    return FindChildIn<CBCXMLItemUnicode>(m_children, tag, index);
}

CString CBCXMLItemUnicode::GetChildValue(const CString& tag, int index) const {
    const CBCXMLItemUnicode* child = FindChild(tag, index);
    return child ? child->m_strValue : CString();
}

int CBCXMLItemUnicode::CountChildren(const CString& tag) const {
    return CountChildrenIn<CBCXMLItemUnicode>(m_children, tag);
}

// Positions count wide characters, not bytes, and existing children are kept.
int CBCXMLItemUnicode::Parse(const CString& text, int position) { return ParseText(*this, text.Str(), position); }
