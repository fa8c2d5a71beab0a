/*
 * Keeps friend names per account in one UTF-8 text store that is read afresh for each query and
 * written back whole after a change. Read and Contains filter what Load returns. Add and Remove
 * load the entries of all accounts, alter that vector and pass it to Save, so the lines of other
 * accounts survive. Nothing is cached between calls.
 */
#include "ui/lobby/FriendList.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {

// Tab and line breaks are the store's own separators, so a name holding one would read back as
// different fields or lines. Load applies the same test as Add.
bool FriendListNameFits(const CString& name) {
    if (name.IsEmpty()) return false;
    for (int i = 0; i < name.GetLength(); ++i)
        if (name[i] == L'\t' || name[i] == L'\n' || name[i] == L'\r' || name[i] == 0) return false;
    return true;
}

}  // namespace

CFriendList::CFriendList(const CString& file) : m_strFile(file) {}

// A missing file yields a stream that fails at once, hence an empty list rather than an error.
std::vector<CFriendList::Entry> CFriendList::Load() const {
    std::vector<Entry> entries;
    const CString file = m_strFile.IsEmpty() ? qel::JoinPath(qel::GetUserDataFolder(), L"Friends.txt") : m_strFile;
    std::ifstream in(qel::NativePath(file), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the '\r' of a CRLF file; left in, it would make FriendListNameFits
        // reject every such line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;  // a damaged line is skipped, the rest kept
        // The split is at the first tab, so "a<TAB>b<TAB>c" gives the name "b<TAB>c", which the
        // next check drops.
        Entry e{CString(qel::Utf8ToWide(line.substr(0, tab)).c_str()), CString(qel::Utf8ToWide(line.substr(tab + 1)).c_str())};
        if (FriendListNameFits(e.account) && FriendListNameFits(e.name)) entries.push_back(e);
    }
    return entries;
}

bool CFriendList::Save(const std::vector<Entry>& entries) const {
    const CString file = m_strFile.IsEmpty() ? qel::JoinPath(qel::GetUserDataFolder(), L"Friends.txt") : m_strFile;
    const std::string path = qel::NativePath(file);
    // Written beside and renamed over: a failed write leaves the old list whole.
    const std::string temporary = path + ".new" + std::to_string(::getpid());
    {
        // The enclosing block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) return false;
        for (const Entry& e : entries)
            out << qel::WideToUtf8(e.account) << '\t' << qel::WideToUtf8(e.name) << '\n';
        // Buffered output may fail only when flushed, so the stream state is tested after this.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) std::remove(temporary.c_str());
    return !ec;
}

std::vector<CString> CFriendList::Read(const CString& account) const {
    std::vector<CString> names;
    for (const Entry& e : Load())
        if (e.account == account) names.push_back(e.name);
    return names;
}

bool CFriendList::Contains(const CString& account, const CString& name) const {
    const std::vector<CString> names = Read(account);
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool CFriendList::Add(const CString& account, const CString& name) {
    if (!FriendListNameFits(account) || !FriendListNameFits(name)) return false;
    std::vector<Entry> entries = Load();
    // Adding a friend twice succeeds without writing, which keeps the list free of duplicates.
    for (const Entry& e : entries)
        if (e.account == account && e.name == name) return true;
    entries.push_back({account, name});
    return Save(entries);
}

bool CFriendList::Remove(const CString& account, const CString& name) {
    std::vector<Entry> entries = Load();
    const size_t before = entries.size();
    std::erase_if(entries, [&](const Entry& e) { return e.account == account && e.name == name; });
    // An unchanged size means the name was not there: success, and the file is not touched.
    return entries.size() == before || Save(entries);
}
