// CBCXMLDocument: a tag-text tree under an empty root item, filled from text
// or from a file (optionally scrambled), and CBCXMLDocumentUnicode, its wide
// twin for the tutorial pages (no file loader, no path lookups of its own).
#pragma once

#include <string>

#include "core/BCXMLItem.h"
#include "platform/String.h"

class CBCXMLDocument {
public:
    // Files read with a key are unscrambled with it before parsing.
    void SetScrambleKey(const std::string& key) { m_strScrambleKey = key; }
    const std::string& GetScrambleKey() const { return m_strScrambleKey; }

    // The root: empty tag and value; the parsed elements are its children.
    CBCXMLItem& GetRoot() { return m_root; }
    const CBCXMLItem& GetRoot() const { return m_root; }

    // Clears the root, then parses the whole text, or with a root tag only the
    // text from the first "<rootTag>" to the first "</rootTag>" (nothing when
    // either is missing).
    void Parse(const std::string& text, const std::string& rootTag = std::string());
    // Reads the file (text mode, or binary and unscrambled when a key is set)
    // up to its first NUL and parses it. False, with the tree unchanged, when
    // the file cannot be read or lacks "<rootTag>" ... "</rootTag>".
    bool LoadFile(const CString& path, const std::string& rootTag = std::string());

private:
    std::string m_strScrambleKey;  // empty unless the owner sets one
    CBCXMLItem m_root;             // holds the parsed elements
};

class CBCXMLDocumentUnicode {
public:
    void SetScrambleKey(const std::string& key) { m_strScrambleKey = key; }
    CBCXMLItemUnicode& GetRoot() { return m_root; }
    const CBCXMLItemUnicode& GetRoot() const { return m_root; }
    void Parse(const CString& text, const CString& rootTag = CString());

private:
    std::string m_strScrambleKey;  // kept for symmetry; the wide form never unscrambles
    CBCXMLItemUnicode m_root;      // holds the parsed elements
};
