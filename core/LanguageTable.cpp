/*
 * Holds the translated texts in an array indexed by id and answers lookups from it. Each loader
 * reads a whole file into a stream and passes it to its reader, and both readers end in Store. The
 * language must be set before LoadForLanguage, which chooses the files by it, and GetLanguageText
 * consults the same setting on each call.
 */
#include "core/LanguageTable.h"

#include "core/ByteStream.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

// Null is in place before any constructor runs, so g_languageTable finds no previous table when it
// registers.
CLanguageTable* g_pLanguageTable = nullptr;

namespace {
// The process's one table, built before the application runs.
CLanguageTable g_languageTable;
}  // namespace

CLanguageTable::CLanguageTable() : m_pPrevious(g_pLanguageTable) { g_pLanguageTable = this; }

CLanguageTable::~CLanguageTable() {
    if (g_pLanguageTable == this) g_pLanguageTable = m_pPrevious;
}

const CLanguageItem* CLanguageTable::GetItem(int id) const {
    if (id < 0 || id >= static_cast<int>(m_items.size())) return nullptr;
    return m_items[static_cast<size_t>(id)].get();
}

void CLanguageTable::Store(int id, const CString& text) {
    if (id < 0 || id > kMaxTextId) return;
    // Storing id 10 in an empty table makes 11 slots, the first ten null. The range test above
    // also keeps a negative id from turning into a huge size.
    if (static_cast<size_t>(id) >= m_items.size()) m_items.resize(static_cast<size_t>(id) + 1);
    // Replacing an item destroys the old one, so a pointer GetItem returned for this id must not
    // be kept across loading.
    m_items[static_cast<size_t>(id)] = std::make_unique<CLanguageItem>(id, text);
}

void CLanguageTable::LoadText(const CString& path) {
    CByteStream stream;
    if (stream.LoadFromFileUntranslated(path)) ReadTextStream(stream);
}

void CLanguageTable::ReadTextStream(CByteStream& stream) {
    stream.GetInt16();  // byte-order mark
    // Lines are gathered as UTF-16 code units and converted whole, so a character
    // beyond the first plane (a surrogate pair) becomes one character.
    std::u16string units;
    while (stream.GetLength() - stream.GetPosition() >= 2) {
        char16_t unit = static_cast<char16_t>(stream.GetInt16());
        units += unit;
        if (unit != u'\n') continue;
        CString line(qel::FromUtf16(units));
        units.clear();
        line.Replace(L"\r\n", L"");
        if (!line.IsEmpty()) {
            // The number at the line's start is the id, and the first "=" ends it: "12=a=b" stores
            // "a=b" at 12. Lines without a positive number or without "=" are skipped.
            int id = static_cast<int>(qel::Wtol(line.GetString()));
            int eq = line.Find(L'=');
            if (id > 0 && eq >= 0) {
                CString text = line.Mid(eq + 1);
                const CLanguageItem* existing = GetItem(id);
                // An id that already has text keeps it, so the first non-empty line for an id
                // wins.
                if (!text.IsEmpty() && (!existing || existing->m_strText.IsEmpty())) {
                    text.Replace(L"\\r", L"\r");
                    text.Replace(L"\\n", L"\n");
                    text.Replace(L"\\\"", L"\"");
                    Store(id, text);
                }
            }
        }
    }
}

void CLanguageTable::LoadBinary(const CString& path) {
    CByteStream stream;
    if (stream.LoadFromFileUntranslated(path)) ReadBinaryStream(stream);
}

void CLanguageTable::ReadBinaryStream(CByteStream& stream) {
    stream.GetByte();  // format
    int count = stream.GetInt32();
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        int id = stream.GetInt32();
        stream.GetUnicodeString();  // source text
        CString text = stream.GetUnicodeString();
        // The overrun test comes before Store so that an entry cut off by the end of the data is
        // not kept.
        if (stream.HasOverrun()) break;
        Store(id, text);
    }
}

void CLanguageTable::LoadForLanguage(const CString& programFolder) {
    // The binary table goes first: it replaces what it finds, while the text file fills just the
    // ids still without text. In the other order the English file's texts would be overwritten
    // instead of serving as fallback.
    if (m_iLanguage == kLanguageRussian)
        LoadBinary(qel::JoinPath(programFolder, L"Language-ru\\Data\\ApplicationText.txt"));
    LoadText(qel::JoinPath(programFolder, L"RawEnglishUnicode.txt"));
}

CString GetLanguageText(int id, const CString& english) {
    if (!g_pLanguageTable || g_pLanguageTable->GetLanguage() == kLanguageEnglish) return english;
    const CLanguageItem* item = g_pLanguageTable->GetItem(id);
    return item ? item->m_strText : CString();
}
