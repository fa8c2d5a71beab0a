/*
 * Turns tab-indented "name=value" text into a tree of items and looks values up by a path of up to
 * three names. Both loaders store the raw text, cut it at the first NUL and hand it to Parse,
 * which hangs each line's item under a shallower one. Nothing here empties the tree first, so a
 * second parse adds to the items of the first, and lookups meet the older ones first.
 */
#include "core/StringData.h"

#include <vector>

#include "core/ByteReader.h"
#include "platform/File.h"

namespace {

std::string Trim(const std::string& s, const char* set) {
    size_t first = s.find_first_not_of(set);
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(set) - first + 1);
}

void CutAtNul(std::string& text) {
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
}

}  // namespace

CStringDataItem::CStringDataItem(std::string name, std::string value)
    : m_strName(std::move(name)), m_strValue(std::move(value)) {}

CStringDataItem::~CStringDataItem() = default;

CStringDataItem* CStringDataItem::AddChild(std::string name, std::string value) {
    // Each child is its own allocation, so the returned pointer stays good when the vector grows;
    // Parse relies on this for its parents.
    m_children.push_back(std::make_unique<CStringDataItem>(std::move(name), std::move(value)));
    return m_children.back().get();
}

CStringDataItem* CStringDataItem::FindChild(const std::string& name, int index) const {
    if (index < 0) return nullptr;
    // The index drops only on a name match: among children x, y, x, index 1 gives the third.
    for (const auto& child : m_children)
        if (child->m_strName == name && index-- == 0) return child.get();
    return nullptr;
}

CStringData::CStringData() : m_strSeparator("\n") {}

CStringData::~CStringData() = default;

void CStringData::Parse(const std::string& text) {
    const char separator = m_strSeparator.empty() ? '\n' : m_strSeparator[0];
    // The last item read at each depth in this parse: the parent of the next depth.
    CStringDataItem* lastAtDepth[kMaxDepth + 1] = {};

    size_t start = 0;
    // At the last line end is text.size(), so start passes it and the loop stops.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;

        // Tabs beyond kMaxDepth don't deepen the item; Trim takes them off the name.
        int depth = 0;
        while (depth < static_cast<int>(line.size()) && line[depth] == '\t' && depth < kMaxDepth) ++depth;

        std::string name, value;
        // The first '=' splits, so "a=b=c" gives the value "b=c".
        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            name = Trim(line, "\t ");
        } else {
            name = Trim(line.substr(0, equals), "\t ");
            value = Trim(line.substr(equals + 1), " ");
        }
        // Skipped before lastAtDepth is touched, so a comment line, indented or not, never becomes
        // a parent.
        if (name.empty() || name.compare(0, 2, "//") == 0) continue;

        // A line deeper than anything before it hangs from its nearest ancestor.
        CStringDataItem* parent = &m_root;
        for (int d = depth - 1; d >= 0; --d) {
            if (lastAtDepth[d]) {
                parent = lastAtDepth[d];
                break;
            }
        }
        lastAtDepth[depth] = parent->AddChild(std::move(name), std::move(value));
    }
}

void CStringData::ParseFromFile(IByteReader* reader) {
    if (!reader) return;
    std::vector<char> buffer(kMaxReadBytes);
    int total = 0;
    while (total < kMaxReadBytes) {
        int n = reader->Read(buffer.data() + total, kMaxReadBytes - total);
        if (n <= 0) break;
        // Clamped so that a reader reporting more than was asked cannot push total past the
        // buffer.
        total += n < kMaxReadBytes - total ? n : kMaxReadBytes - total;
    }
    m_strRawText.assign(buffer.data(), static_cast<size_t>(total));
    CutAtNul(m_strRawText);
    Parse(m_strRawText);
}

bool CStringData::LoadFile(const CString& path) {
    std::string bytes;
    // A failed read leaves the earlier text and tree as they were.
    if (!qel::ReadFileBytes(path, bytes)) return false;
    m_strRawText = qel::FromTextModeLineEnds(bytes);
    CutAtNul(m_strRawText);
    Parse(m_strRawText);
    return true;
}

const CStringDataItem* CStringData::FindItem(const std::string& name1, const std::string& name2,
                                             const std::string& name3, int index) const {
    if (name1.empty()) return &m_root;
    const std::string* names[] = {&name1, &name2, &name3};
    int n = 1;
    while (n < 3 && !names[n]->empty()) ++n;
    const CStringDataItem* item = &m_root;
    // Only the last name uses index; those before it take their first match, so ("a", "b", "", 1)
    // is the second b under the first a.
    for (int k = 0; k < n && item; ++k) item = item->FindChild(*names[k], k == n - 1 ? index : 0);
    return item;
}

std::string CStringData::GetValue(const std::string& name1, const std::string& name2, const std::string& name3,
                                  int index) const {
    const CStringDataItem* item = FindItem(name1, name2, name3, index);
    // A missing item and one with an empty value look the same to the caller.
    return item ? item->GetValue() : std::string();
}
