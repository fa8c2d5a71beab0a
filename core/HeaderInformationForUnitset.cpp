/*
 * Reads the header of a rules-set file in its tag-text or binary form and fills the catalogue
 * fields from it. LoadFromFile stores the file name, looks at the first four bytes and passes
 * control to the matching reader. The text reader first tries to parse just the leading header and
 * loads the whole document only when that is refused; it then compares the header with the parts
 * of the file name. The binary reader works on a limited block of leading bytes, so its lists may
 * end early without failing the read.
 */
#include "core/HeaderInformationForUnitset.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/LanguageTable.h"
#include "core/Log.h"
#include "core/Stopwatch.h"
#include "platform/File.h"
#include "platform/Number.h"

namespace {

// Counts shown in lists; anything outside this is a damaged header.
constexpr int kMaxRecordCount = 1000000;

// The size field is an int, so a failed query and a size above INT32_MAX both give 0.
int FileSizeOf(const CString& path) {
    int64_t size = qel::GetFileSize(path);
    return size < 0 || size > INT32_MAX ? 0 : static_cast<int>(size);
}

// Whether the text between a header's tags nests plainly: every tag opens or
// closes its own element in order, and no bracket stands outside a tag. Such
// a header is read alike alone or with the rest of its file after it.
bool NestsPlainly(std::string_view text) {
    constexpr size_t kMaxDepth = 16;
    // Names of the elements still open, innermost last. The views point into the text, so nothing
    // is copied.
    std::vector<std::string_view> open;
    size_t pos = 0;
    for (;;) {
        const size_t lt = text.find('<', pos);
        // Looks at the stretch up to the next tag, or to the end when there is none; "a>b<T>" is
        // refused here.
        if (text.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos).find('>') !=
            std::string_view::npos)
            return false;
        // The end is good only when every element was closed: "<A>x</A>" pushes A, pops it at "/A"
        // and arrives here with nothing open. Empty text passes too.
        if (lt == std::string_view::npos) return open.empty();
        // The next bracket of either sort must be the closing one, so "<A<B>" and an unfinished
        // "<A" are refused.
        const size_t gt = text.find_first_of("<>", lt + 1);
        if (gt == std::string_view::npos || text[gt] != '>') return false;
        const std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        // Self-closing tags, comments, declarations and "br" are not judged here; refusing them
        // just sends the caller to the full parser.
        if (tag.empty() || tag.back() == '/' || tag.back() == ':' || tag == "br" || tag.front() == '!' ||
            tag.front() == '?')
            return false;
        if (tag.front() == '/') {
            // The whole tag text is compared, so "<A x="1">" closed by "</A>" does not match and
            // is refused as well.
            if (open.empty() || open.back() != tag.substr(1)) return false;
            open.pop_back();
        } else {
            // A seventeenth element open at once is refused.
            if (open.size() >= kMaxDepth) return false;
            open.push_back(tag);
        }
        pos = gt + 1;
    }
}

// The document of the header alone, when the file opens with "<Unitset>" and
// its plainly nested "<Header>" within the first bytes. A rules set's body is
// nearly all of its file, and every catalogue reads every set's header.
bool ParseLeadingHeader(const CString& path, CBCXMLDocument& document) {
    constexpr size_t kMaxHeaderBytes = 64 * 1024;
    static const std::string root = "<Unitset>", open = "<Header>", close = "</Header>";
    std::string bytes;
    // Every false from here on means that the caller loads the whole file instead, so a strict
    // test costs time but loses no header.
    if (!qel::ReadFileBytes(path, bytes, kMaxHeaderBytes)) return false;
    // Cuts at the first zero byte. Without one, find gives npos, the largest value, and min keeps
    // the full size.
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    // The match is exact from the first byte; leading blanks or a byte order mark lead to the full
    // load.
    if (bytes.compare(0, root.size(), root) != 0) return false;
    const size_t from = bytes.find_first_not_of(" \t\r\n", root.size());
    if (from == std::string::npos || bytes.compare(from, open.size(), open) != 0) return false;
    // A header that does not close within the bytes read is refused.
    const size_t to = bytes.find(close, from + open.size());
    if (to == std::string::npos) return false;
    if (!NestsPlainly(std::string_view(bytes).substr(from + open.size(), to - from - open.size()))) return false;
    bytes.resize(to + close.size());
    // The text now stops after the header's closing tag, so the root's closing tag is added to
    // give the parser a complete document.
    document.Parse(qel::FromTextModeLineEnds(bytes) + "</Unitset>");
    return document.GetRoot().FindByPath("Unitset", "Header") != nullptr;
}

CString Joined(const std::vector<CString>& names) {
    CString text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += L", ";
        text += names[i];
    }
    return text;
}

}  // namespace

CHeaderInformationForUnitset::CHeaderInformationForUnitset() { m_strKindText = L"unitset"; }
CHeaderInformationForUnitset::~CHeaderInformationForUnitset() = default;

CString CHeaderInformationForUnitset::GetDisplayPrefix() const { return GetLanguageText(724, L"Rules: "); }
CString CHeaderInformationForUnitset::GetKindFolder() const { return GetUnitsetsFolder(); }

void CHeaderInformationForUnitset::CopyAll(const CHeaderInformationForFile& other) {
    CopyFrom(other);
    // Cleared before the kind and self checks, so both lists end up empty even when the source is
    // not a rules set or is this object.
    m_dependencies.clear();
    m_names.clear();
    const auto* rules = dynamic_cast<const CHeaderInformationForUnitset*>(&other);
    if (!rules || rules == this) return;
    m_iTechCount = rules->m_iTechCount;
    m_iUnitCount = rules->m_iUnitCount;
    m_iBuildingCount = rules->m_iBuildingCount;
    m_iUnitsubsetCount = rules->m_iUnitsubsetCount;
    m_strUnitsubsetNames = rules->m_strUnitsubsetNames;
    m_strDescription = rules->m_strDescription;
}

void CHeaderInformationForUnitset::RefreshRequiredFiles() {
    ClearRequiredFiles();
    CString found;
    // The lookup uses the name built by MakeFileName, not the stored m_strFileName, and its result
    // is dropped.
    if (IDocumentHeaderServices* services = GetDocumentHeaderServices()) services->SelectUnitset(MakeFileName(), found);
}

void CHeaderInformationForUnitset::ParseDependencies(const CString& text) {
    m_dependencies.clear();
    int position = 0;
    // The position may equal the length: after "a/" one last empty piece is taken, skipped, and
    // the loop ends. "a//b" likewise gives just two entries.
    while (position <= text.GetLength()) {
        int slash = text.Find(L'/', position);
        int end = slash < 0 ? text.GetLength() : slash;
        CString piece = text.Mid(position, end - position);
        piece.Trim();
        if (!piece.IsEmpty()) m_dependencies.emplace_back(piece, false);
        if (slash < 0) break;
        position = slash + 1;
    }
}

bool CHeaderInformationForUnitset::LoadFromFile(const CString& path) {
    // Set before a reader is picked, because ReadTextHeader splits this name to check the header
    // against it.
    m_strFileName = CBCString::FileNameFromPath(path);
    std::string start;
    if (!qel::ReadFileBytes(path, start, 4) || start.size() < 4) return false;
    CByteStream s;
    // The bytes go through the stream to be read like any stored integer, lowest byte first: 3C 55
    // 6E 69 becomes 0x696E553C, the text form.
    s.WriteRaw(start.data(), 4);
    s.SetPosition(0);
    int32_t magic = s.GetInt32();
    if (magic == kTextMagic) return ReadTextHeader(path);
    if (magic == kBinaryMagic) return ReadBinaryHeader(path);
    return false;
}

bool CHeaderInformationForUnitset::ReadTextHeader(const CString& path) {
    CStopwatch watch;
    watch.Start();
    CString titlePart, authorPart, versionPart;
    SplitDocumentFileName(m_strFileName, &titlePart, &authorPart, &versionPart);
    m_iFileSize = FileSizeOf(path);

    CBCXMLDocument document;
    if (!ParseLeadingHeader(path, document)) document.LoadFile(path);
    const CBCXMLItem* header = document.GetRoot().FindByPath("Unitset", "Header");
    if (!header) return m_bValid;

    // Set before the comparisons below, which lower only m_bValid: a renamed file stays local and
    // present but is not valid.
    m_bValid = m_bLocal = m_bPresent = true;
    m_strTitle = CString(header->GetChildValue("Title"));
    m_strAuthor = CString(header->GetChildValue("Author"));
    m_strFirstAuthor = m_strAuthor;
    m_strDerivedFromAuthor = CString(header->GetChildValue("DerivedFromAuthor"));
    m_strFileUID = CString(header->GetChildValue("FileUID"));
    m_strVersion = CString(header->GetChildValue("Version"));
    m_appVersion.Parse(CString(header->GetChildValue("AppVersion")));
    UpdateOwnershipFlags();

    if (titlePart != m_strTitle) m_bValid = false;
    // A file name with "(local)" as its author fits whatever author the header gives.
    if (authorPart != L"(local)" && authorPart != m_strAuthor) m_bValid = false;
    if (versionPart != m_strVersion) m_bValid = false;

    m_strDescription = CString(header->GetChildValue("Description"));
    m_iUnitCount = static_cast<int>(qel::Atol(header->GetChildValue("UnitCount")));
    m_iTechCount = static_cast<int>(qel::Atol(header->GetChildValue("TechCount")));
    m_iBuildingCount = static_cast<int>(qel::Atol(header->GetChildValue("BuildingCount")));

    std::vector<CString> subsets;
    if (const CBCXMLItem* list = header->FindChild("Unitsubsets")) {
        // Children with other tags are skipped, so the count below is that of the names collected.
        for (const auto& child : list->GetChildren())
            if (child->GetTag() == "Unitsubset") subsets.emplace_back(child->GetValue());
    }
    m_iUnitsubsetCount = static_cast<int>(subsets.size());
    m_strUnitsubsetNames = Joined(subsets);

    watch.Stop();
    DebugLog(FormatString(L"ReadTextHeader %s: %f s", m_strFileName, watch.GetSeconds()));
    return m_bValid;
}

bool CHeaderInformationForUnitset::ReadBinaryHeader(const CString& path) {
    m_iFileSize = FileSizeOf(path);
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes, kBinaryHeaderBytes)) return false;
    CByteStream s;
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    // Back to the first byte, since the body starts by reading the magic number.
    s.SetPosition(0);
    return ReadBinaryHeaderStream(s);
}

bool CHeaderInformationForUnitset::ReadBinaryHeaderStream(CByteStream& s) {
    // Tested here too, as this method can be called directly with bytes that LoadFromFile never
    // saw.
    if (s.GetInt32() != kBinaryMagic) return false;
    s.GetInt32();
    CString appVersion;
    s.ReadAnsiString(appVersion);
    m_appVersion.Parse(appVersion);

    // The integrity block is not used.
    s.GetByte();
    // The values are dropped but must still be read, or the header version below would be taken
    // from the wrong place.
    for (int i = 0; i < 4; ++i) s.GetStringA();
    s.GetInt32();

    // Decides the form of every text read through readText, and whether the image names follow at
    // the end.
    int hv = s.GetInt16();
    // 8-bit texts for header version 1, UTF-16 from 2; none below 1.
    auto readText = [&s, hv]() {
        CString text;
        if (hv == 1)
            s.ReadAnsiString(text);
        else if (hv >= 2)
            s.ReadUnicodeString(text);
        return text;
    };
    m_strFileUID = readText();
    m_strTitle = readText();
    m_strAuthor = readText();
    m_strDerivedFromAuthor = readText();
    m_strVersion = readText();
    m_iUnitCount = s.GetInt32();
    m_iTechCount = s.GetInt32();
    m_iBuildingCount = s.GetInt32();
    // Running out of bytes fails the read only up to here. The description and the lists after it
    // may be cut short and the header still counts as read.
    if (s.HasOverrun()) return false;
    for (int count : {m_iUnitCount, m_iTechCount, m_iBuildingCount})
        if (count < 0 || count > kMaxRecordCount) return false;

    CString description = readText();
    description.Remove(L'<');
    description.Remove(L'>');
    m_strDescription = description;
    // Four texts are passed over to reach the list of unitsubsets.
    for (int i = 0; i < 4; ++i) readText();

    // Only the first bytes of the file are at hand: lists that run past them
    // end where the bytes do, so no count drives more work than the bytes allow.
    int n = std::min(s.GetInt32(), s.GetRemaining());
    std::vector<CString> subsets;
    for (int i = 0; i < n && !s.HasOverrun(); ++i) {
        CString name = readText();
        // A name cut off by the end of the bytes is left out. If a file announces 50 names and 30
        // fit, the count becomes 30.
        if (!s.HasOverrun()) subsets.push_back(name);
    }
    m_iUnitsubsetCount = static_cast<int>(subsets.size());
    m_strUnitsubsetNames = Joined(subsets);

    // Older header versions leave m_names as it was.
    if (hv >= 3) {
        m_names.clear();
        int count = std::min(s.GetInt32(), s.GetRemaining());
        for (int i = 0; i < count && !s.HasOverrun(); ++i) {
            CString name = s.GetUnicodeString();
            if (!s.HasOverrun()) m_names.push_back(name);
        }
    }
    // Reached only when the fixed part was read in full. Unlike the text form, nothing is compared
    // with the file name.
    m_bValid = m_bLocal = m_bPresent = true;
    UpdateOwnershipFlags();
    return true;
}
