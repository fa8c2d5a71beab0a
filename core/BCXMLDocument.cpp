/*
 * Turns tag text into an item tree by narrowing it to the root element and handing that span to
 * the root item's parser. A file first passes through line-end conversion or unscrambling, then
 * the cut at its first NUL, then the root-tag check, and ends in the same Parse that takes plain
 * text.
 */
#include "core/BCXMLDocument.h"

#include "core/BCString.h"
#include "platform/File.h"

namespace {

// The part of the text the root element spans, "<root>" .. "</root>" inclusive,
// each found from the start; false when either is missing.
template <typename Str>
bool RootElementSpan(const Str& text, const Str& rootTag, Str& span) {
    Str open, close;
    open += '<';
    open += rootTag;
    open += '>';
    close += '<';
    close += '/';
    close += rootTag;
    close += '>';
    size_t from = text.find(open);
    size_t to = text.find(close);
    if (from == Str::npos || to == Str::npos) return false;
    size_t end = to + close.size();
    // A closing tag that lies wholly before the opening one gives an empty span, yet still counts
    // as found.
    span = end > from ? text.substr(from, end - from) : Str();
    return true;
}

}  // namespace

void CBCXMLDocument::Parse(const std::string& text, const std::string& rootTag) {
    m_root.Clear();
    if (rootTag.empty()) {
        m_root.Parse(text, 0);
        return;
    }
    std::string span;
    if (RootElementSpan(text, rootTag, span)) m_root.Parse(span, 0);
}

bool CBCXMLDocument::LoadFile(const CString& path, const std::string& rootTag) {
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes)) return false;
    // Line ends are converted for plain files alone: in a scrambled file a CR LF pair is data, and
    // dropping a byte would shift the rest.
    if (m_strScrambleKey.empty()) {
        bytes = qel::FromTextModeLineEnds(bytes);
    } else {
        UnscrambleBuffer(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), m_strScrambleKey,
                         kUnscramble);
    }
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);

    // Checked before Parse is called, because Parse clears the old tree at once and a failed load
    // must keep it.
    if (!rootTag.empty()) {
        const std::string open = "<" + rootTag + ">";
        const std::string close = "</" + rootTag + ">";
        size_t from = bytes.find(open);
        if (from == std::string::npos) return false;
        size_t to = bytes.find(close, from + open.size());
        if (to == std::string::npos) return false;
        bytes.resize(to + close.size());
    }
    Parse(bytes, rootTag);
    return true;
}

void CBCXMLDocumentUnicode::Parse(const CString& text, const CString& rootTag) {
    m_root.Clear();
    if (rootTag.IsEmpty()) {
        m_root.Parse(text, 0);
        return;
    }
    std::wstring span;
    if (RootElementSpan(text.Str(), rootTag.Str(), span)) m_root.Parse(CString(std::move(span)), 0);
}
