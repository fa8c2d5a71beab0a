// A small XML reader for router descriptions: elements with attributes, texts,
// clear sections and children, shared by reference count.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class XmlNode {
public:
    XmlNode() = default;  // the empty node

    // Parses the text under a top node; with a tag, returns the first element
    // of that name (case-insensitive) among the top node's children, looking
    // inside a declaration when it meets one. Empty when the text does not
    // parse or no element matches. Mismatched end tags are tolerated.
    static XmlNode ParseString(std::string_view text, const char* tag);

    bool IsEmpty() const { return !m; }
    const std::string& Name() const;
    bool IsDeclaration() const;
    // Children whose whole name equals name, case-insensitive.
    int ChildCount(const char* name) const;
    // The i-th child whose name, without any prefix up to the first ':', equals
    // name case-insensitively; empty when there is none.
    XmlNode GetChild(const char* name, int i = 0) const;
    // The i-th text (entities decoded, blanks at the ends dropped).
    std::optional<std::string> GetText(int i = 0) const;
    std::optional<std::string> GetAttribute(const char* name) const;
    // Clear sections (CDATA, comments, PRE, Script, DOCTYPE) as they stand.
    int ClearCount() const;

    struct Element;

private:
    explicit XmlNode(std::shared_ptr<Element> e) : m(std::move(e)) {}
    std::shared_ptr<Element> m;
};

// The five predefined entities (names matched without regard to case) become
// their characters; any other "&...;" stays as it is.
std::string XmlDecodeEntities(std::string_view text);
