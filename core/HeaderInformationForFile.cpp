/*
 * Reads, writes and copies the base header record that subclasses such as the saved-game header
 * extend, and makes the names, paths and texts shown for it. Write and Read must walk the same
 * sequence of fields, since the stream holds no field tags; Read also takes the layouts of lower
 * version numbers. Required files travel as one text, joined by JoinRequiredFiles and split by
 * ParseRequiredFiles, for both saving and copying. UpdateOwnershipFlags works from the author
 * fields as they stand, so a first author found by RefreshFirstAuthor counts only if that ran
 * earlier.
 */
#include "core/HeaderInformationForFile.h"
#include "core/FixedTimeId.h"

#include <string>

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/LanguageTable.h"
#include "core/Stopwatch.h"
#include "core/StringHelpersA.h"
#include "core/UploadedFiles.h"
#include "platform/Clock.h"
#include "platform/Number.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"

namespace {

// Write stamps this number and Read refuses anything above it, so a change of layout needs a new
// number here and a matching branch in Read.
constexpr int kBaseHeaderVersion = 4;

struct SDateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

int NumberAt(const CString& text, int position, int length) { return static_cast<int>(qel::Wtol(text.Mid(position, length).Str())); }

// Year, month, day, hour, minute, second from fixed positions.
SDateFields FieldsAt(const CString& text, const int (&positions)[6]) {
    SDateFields f;
    f.year = NumberAt(text, positions[0], 4);
    f.month = NumberAt(text, positions[1], 2);
    f.day = NumberAt(text, positions[2], 2);
    f.hour = NumberAt(text, positions[3], 2);
    f.minute = NumberAt(text, positions[4], 2);
    f.second = NumberAt(text, positions[5], 2);
    return f;
}

// The stored date layouts, told apart by length; any other length is all zeros.
SDateFields ParseStoredDate(const CString& text) {
    static const int kCompact[6] = {0, 4, 6, 8, 10, 12};   // YYYYMMDDhhmmss
    static const int kDashed[6] = {0, 4, 6, 9, 11, 13};    // YYYYMMDD-hhmmss
    static const int kSpelled[6] = {0, 5, 8, 11, 14, 17};  // YYYY-MM-DD hh:mm:ss
    // The dash moves the time one place to the right: hour 15 is at position 8 in "20090105153000"
    // but at 9 in "20090105-153000".
    switch (text.GetLength()) {
        case 14: return FieldsAt(text, kCompact);
        case 15: return FieldsAt(text, kDashed);
        case 19: return FieldsAt(text, kSpelled);
        default: return SDateFields();
    }
}

CString MonthName(int month) {
    static const wchar_t* const kMonths[12] = {L"Jan", L"Feb", L"Mar",  L"Apr", L"May", L"June",
                                               L"July", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
    // The all-zero fields of an unrecognised date arrive here as month 0 and get an empty name;
    // the check also keeps the index inside the table.
    if (month < 1 || month > 12) return CString();
    // Month 1 uses text 699 and month 12 text 710, so these ids have to stay in calendar order.
    return GetLanguageText(698 + month, kMonths[month - 1]);
}

CString AmPm(int hour) { return hour < 12 ? GetLanguageText(711, L"am") : GetLanguageText(712, L"pm"); }

// Hours 0 and 12 both become 12, so AmPm must be given the original 24-hour value: 0 is 12 am, 15
// is 3 pm.
int TwelveHour(int hour) {
    if (hour > 12) return hour - 12;
    if (hour == 0) return 12;
    return hour;
}

// "Jan 5, 2009, 3:30 pm"
CString LongDateText(const SDateFields& f) {
    return FormatString(L"%s %d, %d, %d:%02d %s", MonthName(f.month), f.day, f.year, TwelveHour(f.hour), f.minute,
                        AmPm(f.hour));
}

}  // namespace

CHeaderInformationForFile::CHeaderInformationForFile() = default;
CHeaderInformationForFile::~CHeaderInformationForFile() = default;

// Joins 10 random characters, two digits, 10 more characters and two more digits. The digits come
// from the performance counter: 1234 gives "34" and then (12 + 65) % 100 = "77". With a fixed time
// id the seed is 1 and the counter 0, so neither clock brings any variation.
std::string MakeHeaderFiller() {
    const bool pinned = qel::IsTimeIdFixed();
    // A sequence of its own: a save leaves the game's draws where they were.
    const qel::CScopedRandSequence draws(pinned ? 1u : qel::GetMillisecondClock());
    auto c = pinned ? 0u : static_cast<uint32_t>(GetPerformanceCount());
    std::string filler = RandomAlphanumericA(10);
    filler += FormatStringA("%02u", c % 100);
    filler += qel::WideToAnsi(CBCString::RandomAlphanumeric(10));
    filler += FormatStringA("%02u", (c / 100 + 65) % 100);
    return filler;
}

// Not const, because the cleaned texts are stored back and the header in memory then agrees with
// the stream. The version goes out twice, before the required files and after the application
// version, and Read expects both.
void CHeaderInformationForFile::Write(CByteStream& s) {
    s.WriteInt32(kBaseHeaderVersion);
    s.WriteStringA(MakeHeaderFiller());
    s.WriteAnsiString(m_strFileUID);
    for (CString* text : {&m_strTitle, &m_strAuthor, &m_strDerivedFromAuthor}) {
        *text = CBCString::StripAngleBrackets(*text);
        s.WriteUnicodeString(*text);
    }
    m_strVersion = CBCString::StripAngleBrackets(m_strVersion);
    s.WriteAnsiString(m_strVersion);
    s.WriteUnicodeString(JoinRequiredFiles());
    s.WriteAnsiString(m_appVersion.ToString());
    s.WriteAnsiString(m_strVersion);
    s.WriteAnsiString(m_strModifiedDate);
}

// Fields are filled as they are read, so a false return can leave the header partly changed.
// Fields that the given version lacks, such as the file id below version 3, keep the value they
// had before the call.
bool CHeaderInformationForFile::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (v < 1 || v > kBaseHeaderVersion) return false;
    // Texts before version 4 are 8-bit, later ones UTF-16.
    auto readText = [&s, v](CString& out) {
        if (v <= 3)
            s.ReadAnsiString(out);
        else
            s.ReadUnicodeString(out);
    };
    if (v >= 2) s.GetStringA();  // the filler
    if (v >= 3) s.ReadAnsiString(m_strFileUID);
    readText(m_strTitle);
    m_strTitle = CBCString::StripAngleBrackets(m_strTitle);
    readText(m_strAuthor);
    m_strAuthor = CBCString::StripAngleBrackets(m_strAuthor);
    // Both authors start out equal here; RefreshFirstAuthor clears this copy again when the header
    // has an author.
    m_strFirstAuthor = m_strAuthor;
    if (v >= 2) {
        readText(m_strDerivedFromAuthor);
        m_strDerivedFromAuthor = CBCString::StripAngleBrackets(m_strDerivedFromAuthor);
    }
    s.ReadAnsiString(m_strVersion);
    m_strVersion = CBCString::StripAngleBrackets(m_strVersion);
    CString required;
    readText(required);
    ParseRequiredFiles(required);
    CString appVersion;
    s.ReadAnsiString(appVersion);
    m_appVersion.Parse(appVersion);
    // The second copy of the version replaces the one read above, so this one decides.
    s.ReadAnsiString(m_strVersion);
    m_strVersion = CBCString::StripAngleBrackets(m_strVersion);
    CString modified;
    s.ReadAnsiString(modified);
    SetModifiedDate(modified);
    return !s.HasOverrun();
}

void CHeaderInformationForFile::CopyFrom(const CHeaderInformationForFile& other) {
    if (&other == this) return;
    m_bValid = other.m_bValid;
    m_strFileName = other.m_strFileName;
    m_strFileUID = other.m_strFileUID;
    m_strTitle = other.m_strTitle;
    m_strAuthor = other.m_strAuthor;
    m_strFirstAuthor = other.m_strFirstAuthor;
    m_strVersion = other.m_strVersion;
    // The list is rebuilt through its text form, so names come out trimmed and blank ones vanish,
    // as after a load.
    ParseRequiredFiles(other.JoinRequiredFiles());
    m_iFileSize = other.m_iFileSize;
    // The qualified call bypasses virtual dispatch, so a subclass's override does not run as part
    // of the base copy.
    CHeaderInformationForFile::CopyListingFields(other);
}

void CHeaderInformationForFile::CopyListingFields(const CHeaderInformationForFile& other) {
    m_bShared = other.m_bShared;
    m_iListingValue = other.m_iListingValue;
    m_fScore = other.m_fScore;
    m_fPopularity = other.m_fPopularity;
    m_iVotes = other.m_iVotes;
    m_iCommentCount = other.m_iCommentCount;
    m_iDownloadCount = other.m_iDownloadCount;
    m_strListingText = other.m_strListingText;
    m_strModifiedDateText = other.m_strModifiedDateText;
    m_strModifiedDate = other.m_strModifiedDate;
}

void CHeaderInformationForFile::CopyAll(const CHeaderInformationForFile&) {}

CString CHeaderInformationForFile::GetDisplayText(bool withPrefix) const {
    if (GetKind() == kHeaderKindFile) return CString();
    return withPrefix ? GetDisplayPrefix() + m_strTitle : m_strTitle;
}

// The base header names no other documents, so a refresh leaves the list empty; the saved-game
// header overrides this to add its rules set.
void CHeaderInformationForFile::RefreshRequiredFiles() { ClearRequiredFiles(); }

// Empty parts keep their dots: title "Foo" and kind "map" with no author or version give
// "Foo...map".
CString CHeaderInformationForFile::MakeFileName() const {
    return m_strTitle + L"." + m_strAuthor + L"." + m_strVersion + L"." + m_strKindText;
}

CString CHeaderInformationForFile::MakeFileNameWithoutVersion() const {
    return m_strTitle + L"." + m_strAuthor + L"." + m_strKindText;
}

CString CHeaderInformationForFile::GetListingKey() const {
    if (!m_strAuthor.IsEmpty()) return FormatString(L"%s.%s.%s", m_strTitle, m_strAuthor, m_strKindText);
    if (!m_strFirstAuthor.IsEmpty()) return FormatString(L"%s.%s.%s", m_strTitle, m_strFirstAuthor, m_strKindText);
    return FormatString(L"%s..%s", m_strTitle, m_strKindText);
}

CString CHeaderInformationForFile::GetEffectiveAuthor() const {
    return m_strAuthor.IsEmpty() ? m_strFirstAuthor : m_strAuthor;
}

// The kind text must equal one of the four exactly. The base header's is empty and fails, so
// MakeLocalPath gives it no path.
bool CHeaderInformationForFile::HasSafeFileNameParts() const {
    bool knownKind = m_strKindText == L"game" || m_strKindText == L"map" || m_strKindText == L"scen" ||
                     m_strKindText == L"unitset";
    return knownKind && !m_strTitle.IsEmpty() && IsValidFileName(m_strTitle) && IsValidFileName(m_strAuthor) &&
           IsValidFileName(m_strVersion);
}

CString CHeaderInformationForFile::MakeLocalPath() const {
    if (!HasSafeFileNameParts()) return CString();
    return JoinKindFolder(MakeFileName());
}

// Refuses anything but a bare name before joining, so directories inside a name cannot lead out of
// the kind's folder. An empty folder gives an empty path, not a name relative to the current
// directory.
CString CHeaderInformationForFile::JoinKindFolder(const CString& fileName) const {
    if (!IsPlainFileName(fileName)) return CString();
    CString folder = GetKindFolder();
    if (folder.IsEmpty()) return CString();
    return folder + fileName;
}

// Clears the old value first, so a header with no matching entry does not keep an earlier first
// author.
void CHeaderInformationForFile::RefreshFirstAuthor() {
    m_strFirstAuthor.Empty();
    if (!m_strAuthor.IsEmpty()) return;
    CUploadedFileData entry;
    if (FindUploadedFile(m_strTitle, m_strKindText, &entry)) m_strFirstAuthor = entry.m_strAuthor;
}

// An author of its own sets both flags whatever m_bNotOwnedInput says. With only a first author
// the file is authored, and owned unless that input is set; with neither, all three flags stay
// false.
void CHeaderInformationForFile::UpdateOwnershipFlags() {
    m_bOwned = m_bAuthored = m_bFlag3 = false;
    if (!m_strAuthor.IsEmpty()) {
        m_bOwned = m_bAuthored = true;
    } else if (!m_strFirstAuthor.IsEmpty()) {
        m_bAuthored = true;
        m_bOwned = !m_bNotOwnedInput;
    }
}

// The formats come from the language table, so a translation must keep the same placeholders with
// the score before the count. A score of 4.5 from 3 votes reads "4.5 (3 Votes)"; with no votes the
// score is not used.
CString CHeaderInformationForFile::GetScoreText() const {
    if (m_iVotes == 0) return GetLanguageText(696, L"(0 Votes)");
    if (m_iVotes == 1) return FormatString(GetLanguageText(697, L"%2.1f (1 Vote)"), double(m_fScore));
    return FormatString(GetLanguageText(698, L"%2.1f (%d Votes)"), double(m_fScore), m_iVotes);
}

CString CHeaderInformationForFile::GetVersionDateText() const {
    if (m_strVersion.IsEmpty()) return CString();
    // Unlike the modified date, a version is read in one layout, so its positions are used
    // directly.
    static const int kDashed[6] = {0, 4, 6, 9, 11, 13};
    return LongDateText(FieldsAt(m_strVersion, kDashed));
}

CString CHeaderInformationForFile::GetModifiedDateText() const {
    if (m_strModifiedDate.IsEmpty()) return CString();
    return LongDateText(ParseStoredDate(m_strModifiedDate));
}

// Sets the raw date and its display text together; assigning m_strModifiedDate alone would leave
// the old display text standing.
void CHeaderInformationForFile::SetModifiedDate(const CString& date) {
    m_strModifiedDate = date;
    if (date.IsEmpty()) {
        m_strModifiedDateText.Empty();
        return;
    }
    SDateFields f = ParseStoredDate(date);
    m_strModifiedDateText = FormatString(L"%d:%02d %s, %s %d, %d", TwelveHour(f.hour), f.minute, AmPm(f.hour),
                                         MonthName(f.month), f.day, f.year);
}

CString CHeaderInformationForFile::JoinRequiredFiles() const {
    CString text;
    for (size_t i = 0; i < m_requiredFiles.size(); ++i) {
        if (i > 0) text += L"/";
        text += m_requiredFiles[i].m_strName;
        if (m_requiredFiles[i].m_bPlus) text += L"+";
    }
    return text;
}

// Replaces the whole list. "a+/ b /" gives "a" with the flag and "b" without it; the blank around
// "b" and the last slash leave no trace.
void CHeaderInformationForFile::ParseRequiredFiles(const CString& text) {
    ClearRequiredFiles();
    CString rest = text;
    while (!rest.IsEmpty()) {
        int slash = rest.Find(L'/');
        CString piece = slash < 0 ? rest : rest.Left(slash);
        rest = slash < 0 ? CString() : rest.Mid(slash + 1);
        piece.Trim();
        // Besides dropping blank entries, this ensures there is a last character for the next line
        // to look at.
        if (piece.IsEmpty()) continue;
        // The flag has to be taken before the plus signs are removed from the name.
        bool plus = piece[piece.GetLength() - 1] == L'+';
        piece.Remove(L'+');
        // Blanks the "+" hid ("+\tname") would be trimmed on the next read and
        // the list would not survive a save.
        piece.Trim();
        AddRequiredFile(piece, plus);
    }
}

bool IsTextGreater(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool IsTextLess(const CString& a, const CString& b) { return a.Compare(b) < 0; }
