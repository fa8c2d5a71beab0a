/*
 * Remembers one integer per pair of strings in a list mirrored to a tagged text file. The file is
 * parsed on first use and lookups are then answered from memory, while each accepted SetValue
 * writes the whole list back. MakeFileText and ParseFileText are inverses and have to change
 * together, tags and escaping included.
 */
#include "core/RemoteSMUFilesCache.h"

#include "core/BCXMLDocument.h"
#include "core/FileHelpers.h"
#include "core/StringHelpersA.h"
#include "platform/File.h"
#include "platform/Number.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

// Escaping works on the converted bytes, so reading must unescape first and widen afterwards.
std::string Escaped(const CString& text) { return EscapeTagText(qel::WideToAnsi(text)); }
CString Unescaped(const std::string& text) { return CString(UnescapeTagText(text)); }

}  // namespace

CString CRemoteSMUFilesCache::GetFilePath() { return qel::GetUserDataFolder() + L"\\ServerCache.txt"; }

std::string CRemoteSMUFilesCache::MakeFileText(const std::vector<CRemoteSMUFilesCacheItem>& items) {
    std::string text;
    for (const CRemoteSMUFilesCacheItem& item : items) {
        text += FormatStringA("<Data><u>%s</u><t>%s</t><s>%s</s><v>%d</v></Data>", Escaped(item.m_strU).c_str(),
                              Escaped(item.m_strT).c_str(), item.m_bS ? "1" : "0", item.m_iV);
        text += "\n";
    }
    return text;
}

std::vector<CRemoteSMUFilesCacheItem> CRemoteSMUFilesCache::ParseFileText(const std::string& text) {
    CBCXMLDocument document;
    document.Parse(text);
    std::vector<CRemoteSMUFilesCacheItem> items;
    for (const auto& data : document.GetRoot().GetChildren()) {
        if (data->GetTag() != "Data") continue;
        // Starts from the defaults, so an entry lacking a tag still loads, for instance with value
        // 0 when "v" is absent.
        CRemoteSMUFilesCacheItem item;
        for (const auto& child : data->GetChildren()) {
            const std::string& tag = child->GetTag();
            if (tag == "u") item.m_strU = Unescaped(child->GetValue());
            else if (tag == "t") item.m_strT = Unescaped(child->GetValue());
            else if (tag == "s") item.m_bS = child->GetValue() == "1";
            else if (tag == "v") item.m_iV = static_cast<int>(qel::Atol(child->GetValue()));
        }
        items.push_back(item);
    }
    return items;
}

void CRemoteSMUFilesCache::Load() {
    if (m_bLoaded) return;
    // Set before reading, so a missing file is not looked for again on every call.
    m_bLoaded = true;
    m_items = ParseFileText(ReadAnsiTextFile(GetFilePath()));
}

bool CRemoteSMUFilesCache::Save() const {
    // The text is built with bare "\n" and gets its line ends converted only here.
    return qel::WriteFileAtomic(GetFilePath(), qel::ToTextModeLineEnds(MakeFileText(m_items)));
}

void CRemoteSMUFilesCache::SetValue(const CString& u, const CString& t, int v) {
    if (u.IsEmpty() || t.IsEmpty()) return;
    // Must come before the search: Save replaces the file with the list in memory, so entries not
    // yet loaded would be lost.
    Load();
    bool found = false;
    for (CRemoteSMUFilesCacheItem& item : m_items) {
        if (item.m_strT == t && item.m_strU == u) {
            // Only the number changes; the item's m_bS stays as loaded.
            item.m_iV = v;
            found = true;
            break;
        }
    }
    if (!found) {
        CRemoteSMUFilesCacheItem item;
        item.m_strU = u;
        item.m_strT = t;
        item.m_iV = v;
        m_items.push_back(item);
    }
    // If this fails the new value still answers lookups, and the next SetValue tries the whole
    // list again.
    Save();
}

int CRemoteSMUFilesCache::GetValue(const CString& u, const CString& t) {
    if (u.IsEmpty() || t.IsEmpty()) return 0;
    Load();
    for (const CRemoteSMUFilesCacheItem& item : m_items)
        if (item.m_strT == t && item.m_strU == u) return item.m_iV;
    // An unknown pair therefore looks the same as one stored with 0.
    return 0;
}

CRemoteSMUFilesCache& GetRemoteSMUFilesCache() {
    // Built on the first call; the file is not read until a value is first asked for or set.
    static CRemoteSMUFilesCache cache;
    return cache;
}
