/*
 * Saves, loads and copies the header record of a map and turns its numbers into display texts.
 * Write and Read are mirror images: version, base fields, then the map's own fields in one fixed
 * order, so a change to one needs the same change in the other. LoadFromFile hands the object to
 * the installed document services and sets the state flags from their result. The size and wrap
 * texts and the preview check come from free functions shared with the other headers.
 */
#include "core/HeaderInformationForMap.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/HeaderInformationForGame.h"
#include "core/LanguageTable.h"

namespace {
constexpr int kMapHeaderVersion = 2;
}

CHeaderInformationForMap::CHeaderInformationForMap() { m_strKindText = L"map"; }
CHeaderInformationForMap::~CHeaderInformationForMap() = default;

CString CHeaderInformationForMap::GetDisplayPrefix() const { return GetLanguageText(498, L"Map: "); }
CString CHeaderInformationForMap::GetKindFolder() const { return GetMapsAndScenariosFolder(); }

void CHeaderInformationForMap::Write(CByteStream& s) {
    s.WriteInt32(kMapHeaderVersion);
    // Set before the base form is written, so the base form already sees the new id. Saving
    // therefore changes this object as well as the stream.
    m_strFileUID = CBCString::AppendTimeId(m_strTitle + L".m.");
    CHeaderInformationForFile::Write(s);
    s.WriteInt32(m_iPlayers);
    // The member itself is stripped, so memory and stream hold the same text afterwards.
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    s.WriteAnsiString(m_strDescription);
    s.WriteInt32(m_iHeight);
    s.WriteInt32(m_iWidth);
    s.WriteBool(m_bWrapLeftRight);
    s.WriteBool(m_bWrapTopBottom);
    s.WriteInt32(m_iPreviewWidth);
    s.WriteInt32(m_iPreviewHeight);
    s.WriteStringA(m_strPreviewCells);
}

bool CHeaderInformationForMap::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (v < 1 || v > kMapHeaderVersion) return false;
    if (!CHeaderInformationForFile::Read(s)) return false;
    m_iPlayers = s.GetInt32();
    s.ReadAnsiString(m_strDescription);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    m_iHeight = s.GetInt32();
    m_iWidth = s.GetInt32();
    m_bWrapLeftRight = s.GetBool();
    m_bWrapTopBottom = s.GetBool();
    // Version 1 ends before the preview. A fresh object then keeps 0 x 0 with no cells, which
    // passes the check below.
    if (v >= 2) {
        m_iPreviewWidth = s.GetInt32();
        m_iPreviewHeight = s.GetInt32();
        m_strPreviewCells = s.GetStringA();
    }
    // Checked once after the last field, so a false result can leave the object partly filled.
    if (s.HasOverrun()) return false;
    if (m_iPlayers < 0 || m_iPlayers > kMaxHeaderPlayers || m_iHeight < 0 || m_iHeight > kMaxHeaderMapSize ||
        m_iWidth < 0 || m_iWidth > kMaxHeaderMapSize)
        return false;
    // An unfit preview costs only the preview, not the header: 10 x 8 with 79 characters becomes 0
    // x 0.
    if (!IsPreviewConsistent(m_iPreviewWidth, m_iPreviewHeight, m_strPreviewCells)) {
        m_iPreviewWidth = m_iPreviewHeight = 0;
        m_strPreviewCells.clear();
    }
    return true;
}

void CHeaderInformationForMap::CopyAll(const CHeaderInformationForFile& other) {
    CopyFrom(other);
    const auto* map = dynamic_cast<const CHeaderInformationForMap*>(&other);
    // A header of another kind gives only its base fields; the map's own stay as they were.
    if (!map || map == this) return;
    m_iPlayers = map->m_iPlayers;
    m_strDescription = map->m_strDescription;
    m_iHeight = map->m_iHeight;
    m_iWidth = map->m_iWidth;
    m_bWrapLeftRight = map->m_bWrapLeftRight;
    m_bWrapTopBottom = map->m_bWrapTopBottom;
    m_iPreviewWidth = map->m_iPreviewWidth;
    m_iPreviewHeight = map->m_iPreviewHeight;
    m_strPreviewCells = map->m_strPreviewCells;
    m_strThumbnail = map->m_strThumbnail;
}

bool CHeaderInformationForMap::LoadFromFile(const CString& path) {
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    bool ok = services && services->ReadMapHeader(path, *this);
    m_bValid = m_bLocal = m_bPresent = ok;
    if (ok) UpdateOwnershipFlags();
    return ok;
}

CString CHeaderInformationForMap::GetSizeText() const { return MakeSizeText(m_iWidth, m_iHeight); }
CString CHeaderInformationForMap::GetWrapText() const { return MakeWrapText(m_bWrapLeftRight, m_bWrapTopBottom); }

CString CHeaderInformationForMap::GetPlayersText() const {
    // Up to two players have texts of their own; 5 gives "2-5 Players" in the fallback wording.
    switch (m_iPlayers) {
        case 0: return GetLanguageText(719, L"0 Players");
        case 1: return GetLanguageText(720, L"1 Player");
        case 2: return GetLanguageText(721, L"2 Players");
        default: return FormatString(GetLanguageText(722, L"2-%d Players"), m_iPlayers);
    }
}
