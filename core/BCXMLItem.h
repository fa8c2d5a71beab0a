// CBCXMLItem: one element of a tag-text tree (<Tag>value<Child>...</Child></Tag>),
// with its children in text order, and CBCXMLItemUnicode, the same on wide text.
// An item owns its children; clearing or destroying it deletes the subtree.
//
// The parser never reads outside its text and stops nesting at
// kMaxTagTextDepth levels, so hostile text cannot exhaust the stack.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

// Deepest nesting the parsers follow; deeper text ends the parse.
constexpr int kMaxTagTextDepth = 200;

class CBCXMLItem {
public:
    using Children = std::vector<std::unique_ptr<CBCXMLItem>>;

    explicit CBCXMLItem(std::string tag = std::string(), std::string value = std::string());
    ~CBCXMLItem();
    CBCXMLItem(const CBCXMLItem&) = delete;
    CBCXMLItem& operator=(const CBCXMLItem&) = delete;

    // Contents
    const std::string& GetTag() const { return m_strTag; }
    const std::string& GetValue() const { return m_strValue; }
    const Children& GetChildren() const { return m_children; }
    // Appends a child and returns it (owned by this item).
    CBCXMLItem* AddChild(std::string tag, std::string value);
    // Empties tag and value and deletes every child with its subtree.
    void Clear();

    // Lookups (tags exact and case-sensitive; indexes 0-based)
    // The index-th child with the tag, or null.
    CBCXMLItem* FindChild(const std::string& tag, int index = 0) const;
    // That child's value, or "".
    std::string GetChildValue(const std::string& tag, int index = 0) const;
    int CountChildren(const std::string& tag) const;
    // Walks up to four tags down: an empty tag1 gives this item; every step but
    // the last takes the first child of its tag, the last takes the index-th.
    // Null when a step fails.
    CBCXMLItem* FindByPath(const std::string& tag1, const std::string& tag2 = std::string(),
                           const std::string& tag3 = std::string(), const std::string& tag4 = std::string(),
                           int index = 0) const;
    std::string GetValueByPath(const std::string& tag1, const std::string& tag2 = std::string(),
                               const std::string& tag3 = std::string(), const std::string& tag4 = std::string(),
                               int index = 0) const;

    // Parsing
    // Appends the elements of the text from position on as children and
    // returns the position after this level's closing tag (or where parsing stopped).
    int Parse(const std::string& text, int position);

private:
    std::string m_strTag;    // element name as written ("x/" for an empty element)
    std::string m_strValue;  // text before the first child or closing tag, unchanged
    Children m_children;     // in text order
};

class CBCXMLItemUnicode {
public:
    using Children = std::vector<std::unique_ptr<CBCXMLItemUnicode>>;

    explicit CBCXMLItemUnicode(CString tag = CString(), CString value = CString());
    ~CBCXMLItemUnicode();
    CBCXMLItemUnicode(const CBCXMLItemUnicode&) = delete;
    CBCXMLItemUnicode& operator=(const CBCXMLItemUnicode&) = delete;

    // Contents
    const CString& GetTag() const { return m_strTag; }
    const CString& GetValue() const { return m_strValue; }
    const Children& GetChildren() const { return m_children; }
    CBCXMLItemUnicode* AddChild(CString tag, CString value);
    void Clear();

    // Lookups, as in CBCXMLItem
    CBCXMLItemUnicode* FindChild(const CString& tag, int index = 0) const;
    CString GetChildValue(const CString& tag, int index = 0) const;
    int CountChildren(const CString& tag) const;

    // Parsing, as in CBCXMLItem
    int Parse(const CString& text, int position);

private:
    CString m_strTag;        // element name as written
    CString m_strValue;      // text before the first child or closing tag
    Children m_children;     // in text order
};
