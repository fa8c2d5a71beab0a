// The text table: every user-visible text passes through GetLanguageText with
// its id and English wording. With English (9) the English text is returned as
// it stands; with another language the table loaded at start-up supplies it.
#pragma once

#include <memory>
#include <vector>

#include "platform/String.h"

class CByteStream;

constexpr int kLanguageEnglish = 9;
constexpr int kLanguageRussian = 25;

// One text of the table.
class CLanguageItem {
public:
    CLanguageItem() = default;
    CLanguageItem(int id, const CString& text) : m_iId(id), m_strText(text) {}

    int m_iId = 0;      // text id
    CString m_strText;  // the text
};

class CLanguageTable {
public:
    // Registers itself as g_pLanguageTable (the one it replaces comes back when it goes).
    CLanguageTable();
    ~CLanguageTable();

    // Language
    int GetLanguage() const { return m_iLanguage; }
    void SetLanguage(int language) { m_iLanguage = language; }

    // Loading
    // Adds the texts of a UTF-16 "id=text" file; fills only ids without a text yet.
    void LoadText(const CString& path);
    // Adds the entries of a binary table; each replaces what its id held.
    void LoadBinary(const CString& path);
    // The same from the bytes of such a file, read from the stream's position.
    void ReadTextStream(CByteStream& stream);
    void ReadBinaryStream(CByteStream& stream);
    // Loads the program's tables for the current language from the program folder.
    void LoadForLanguage(const CString& programFolder);

    // Lookup
    // The text stored at id, or null.
    const CLanguageItem* GetItem(int id) const;
    int GetSize() const { return static_cast<int>(m_items.size()); }
    void Clear() { m_items.clear(); }

    // Ids above this are refused: the array grows to id + 1.
    static constexpr int kMaxTextId = 1000000;

private:
    void Store(int id, const CString& text);

    CLanguageTable* m_pPrevious;                           // the table this one stands in for
    int m_iLanguage = kLanguageEnglish;                   // Windows primary language id
    std::vector<std::unique_ptr<CLanguageItem>> m_items;  // indexed by text id; null where none
};

// The process's table (set by its constructor).
extern CLanguageTable* g_pLanguageTable;

// English: the English argument. Another language: the table's text for id, or "".
CString GetLanguageText(int id, const CString& english);
