/*
 * Keeps string pairs in a small binary file that is read whole for a lookup and rewritten whole
 * for a change. Both paths load into a fresh list, search it for the first matching key, and an
 * update then serialises that list again. The reader and writer here must agree on the layout, two
 * int16 values followed by alternating keys and values.
 */
#include "core/ProfileData.h"

#include "platform/ProfileIni.h"

#include "core/ByteStream.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace {
// The cast keeps the bit pattern, which as a signed value is -257.
constexpr int16_t kProfileDataMark = static_cast<int16_t>(0xFEFF);
constexpr int16_t kProfileDataVersion = 1;
}  // namespace

CString GetProfileDataPath() { return qel::JoinPath(qel::GetUserDataFolder(), L"Profile.data"); }

void ReadProfileDataPairs(CByteStream& stream, std::vector<CStringAndString>& pairs) {
    stream.GetInt16();  // mark, not checked
    stream.GetInt16();  // version, not checked
    while (stream.GetPosition() < stream.GetLength()) {
        CString key = stream.GetUnicodeString();
        CString value = stream.GetUnicodeString();
        // Tested after both reads, so a key whose value is cut short is not added.
        if (stream.HasOverrun()) break;
        pairs.emplace_back(key, value);
    }
}

CByteStream WriteProfileDataPairs(const std::vector<CStringAndString>& pairs) {
    CByteStream stream;
    stream.WriteInt16(kProfileDataMark);
    stream.WriteInt16(kProfileDataVersion);
    for (const CStringAndString& pair : pairs) {
        stream.WriteUnicodeString(pair.m_strFirst);
        stream.WriteUnicodeString(pair.m_strSecond);
    }
    return stream;
}

bool LoadProfileData(const CString& path, std::vector<CStringAndString>& pairs) {
    if (!pairs.empty()) return true;
    // Absence counts as success only if the path is neither a directory nor has a size; otherwise
    // SetProfileDataValue must stop.
    if (!qel::FileExists(path)) return !qel::IsDirectory(path) && qel::GetFileSize(path) < 0;
    CByteStream stream;
    if (!stream.LoadFromFileUntranslated(path)) return false;
    ReadProfileDataPairs(stream, pairs);
    return true;
}

CString GetProfileDataValue(const CString& path, const CString& key) {
    std::vector<CStringAndString> pairs;
    // The result can be ignored: a failed read leaves the list empty, which ends as an empty
    // value.
    LoadProfileData(path, pairs);
    for (const CStringAndString& pair : pairs)
        if (pair.m_strFirst == key) return pair.m_strSecond;
    return CString();
}

bool SetProfileDataValue(const CString& path, const CString& key, const CString& value) {
    std::vector<CStringAndString> pairs;
    // Rewriting after a failed read would drop every other key.
    if (!LoadProfileData(path, pairs)) return false;
    bool found = false;
    for (CStringAndString& pair : pairs) {
        if (pair.m_strFirst == key) {
            // Every autosave names the same game again: the file stays as it is.
            if (pair.m_strSecond == value) return true;
            pair.m_strSecond = value;
            found = true;
            // Later duplicates keep their old value, which lookups never reach because they also
            // stop at the first match.
            break;
        }
    }
    if (!found) pairs.emplace_back(key, value);
    return WriteProfileDataPairs(pairs).SaveToFile(path);
}

CString GetProfileDataValueOrIni(const CString& key, const CString& iniSection, const CString& iniKey) {
    const CString value = GetProfileDataValue(GetProfileDataPath(), key);
    // A key stored with an empty value counts as unset, so the ini value shows through again.
    return value.IsEmpty() ? qel::GetProfileString(iniSection, iniKey) : value;
}
