// Parses arbitrary bytes as tag text, 8-bit and wide, with and without a root
// tag, walks the lookups and unescapes every value: nothing may leave the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/StringHelpersA.h"
#include "platform/TextCodec.h"

namespace {

void Walk(const CBCXMLItem& item, int depth) {
    UnescapeTagText(item.GetValue());
    item.GetChildValue(item.GetTag());
    item.CountChildren("a");
    item.FindByPath("a", "b", "c", "d", 1);
    for (const auto& child : item.GetChildren())
        if (depth < kMaxTagTextDepth + 1) Walk(*child, depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    CBCXMLDocument doc;
    doc.Parse(text);
    Walk(doc.GetRoot(), 0);
    doc.Parse(text, "a");
    Walk(doc.GetRoot(), 0);

    CBCXMLItem item;
    item.Parse(text, static_cast<int>(size / 3));

    std::string tag;
    int start = 0, after = 0;
    for (int from = 0; CBCString::FindNextTag(text, from, tag, start, after) && after > from;) from = after;

    CBCXMLDocumentUnicode wide;
    CString wideText(qel::AnsiToWide(text));
    wide.Parse(wideText);
    wide.Parse(wideText, L"a");

    UnescapeTagText(EscapeTagText(text));
    return 0;
}
