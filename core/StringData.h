// CStringData: the line-based key/value text of the web server's replies and
// of some local files, parsed into a tree of CStringDataItem:
//
//   name = value        one entry per line (cut at the separator, "\n" by default)
//   \tchild = value     leading tabs give the depth (0 to 4)
//   // comment          lines whose name is empty or starts with "//" are skipped
//
// Depth is bounded and parsing is a single pass, so any input is safe.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

class IByteReader;

class CStringDataItem {
public:
    using Children = std::vector<std::unique_ptr<CStringDataItem>>;

    explicit CStringDataItem(std::string name = std::string(), std::string value = std::string());
    ~CStringDataItem();
    CStringDataItem(const CStringDataItem&) = delete;
    CStringDataItem& operator=(const CStringDataItem&) = delete;

    const std::string& GetName() const { return m_strName; }
    const std::string& GetValue() const { return m_strValue; }
    const Children& GetChildren() const { return m_children; }
    // Appends a child and returns it (owned by this item).
    CStringDataItem* AddChild(std::string name, std::string value);
    // The index-th (0-based) child with the name (exact, case-sensitive), or null.
    CStringDataItem* FindChild(const std::string& name, int index = 0) const;

private:
    std::string m_strName;   // trimmed of tabs and spaces
    std::string m_strValue;  // trimmed of spaces
    Children m_children;     // in text order
};

class CStringData {
public:
    // Most tabs that count towards a line's depth.
    static constexpr int kMaxDepth = 4;
    // Most bytes ParseFromFile takes from a reader.
    static constexpr int kMaxReadBytes = 100000;

    CStringData();
    ~CStringData();
    CStringData(const CStringData&) = delete;
    CStringData& operator=(const CStringData&) = delete;

    // The line separator: one character ("\n" unless set; only the first character counts).
    void SetSeparator(const std::string& separator) { m_strSeparator = separator; }
    const std::string& GetSeparator() const { return m_strSeparator; }
    // The text last read by ParseFromFile or LoadFile.
    const std::string& GetRawText() const { return m_strRawText; }
    const CStringDataItem& GetRoot() const { return m_root; }

    // Parsing; each appends what it finds to the root
    // Parses the text as it stands (neither clears the root nor keeps the text).
    void Parse(const std::string& text);
    // Reads at most kMaxReadBytes from the reader, keeps them up to the first
    // NUL as the raw text and parses them. A null reader does nothing.
    void ParseFromFile(IByteReader* reader);
    // Reads the file in text mode (CR LF as LF), keeps and parses it. False,
    // with nothing changed, when it cannot be read.
    bool LoadFile(const CString& path);

    // Lookups
    // An empty name1 gives the root; every step but the last takes the first
    // child of its name, the last takes the index-th. Null when a step fails.
    const CStringDataItem* FindItem(const std::string& name1, const std::string& name2 = std::string(),
                                    const std::string& name3 = std::string(), int index = 0) const;
    // That item's value, or "".
    std::string GetValue(const std::string& name1, const std::string& name2 = std::string(),
                         const std::string& name3 = std::string(), int index = 0) const;

private:
    std::string m_strSeparator;  // line separator, one character
    std::string m_strRawText;    // last text read from a file or reader
    CStringDataItem m_root;      // empty name and value; top-level entries are its children
};
