#include "core/HeaderInformationForMap.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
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
    m_strFileUID = CBCString::AppendTimeId(m_strTitle + L".m.");
    CHeaderInformationForFile::Write(s);
    s.WriteInt32(m_iPlayers);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    s.WriteAnsiString(m_strDescription);
    WriteSizeAndWrap(s);
    WritePreview(s);
}

bool CHeaderInformationForMap::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (v < 1 || v > kMapHeaderVersion) return false;
    if (!CHeaderInformationForFile::Read(s)) return false;
    m_iPlayers = s.GetInt32();
    s.ReadAnsiString(m_strDescription);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    ReadSizeAndWrap(s);
    if (v >= 2) ReadPreview(s);
    if (s.HasOverrun()) return false;
    if (m_iPlayers < 0 || m_iPlayers > kMaxHeaderPlayers || !IsSizeInBounds()) return false;
    DropUnfitPreview();
    return true;
}

void CHeaderInformationForMap::CopyAll(const CHeaderInformationForFile& other) {
    CopyFrom(other);
    const auto* map = dynamic_cast<const CHeaderInformationForMap*>(&other);
    if (!map || map == this) return;
    m_iPlayers = map->m_iPlayers;
    m_strDescription = map->m_strDescription;
    CopyMapFields(*map);
    m_strThumbnail = map->m_strThumbnail;
}

bool CHeaderInformationForMap::LoadFromFile(const CString& path) {
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    bool ok = services && services->ReadMapHeader(path, *this);
    m_bValid = m_bLocal = m_bPresent = ok;
    if (ok) UpdateOwnershipFlags();
    return ok;
}

CString CHeaderInformationForMap::GetPlayersText() const {
    switch (m_iPlayers) {
        case 0: return GetLanguageText(719, L"0 Players");
        case 1: return GetLanguageText(720, L"1 Player");
        case 2: return GetLanguageText(721, L"2 Players");
        default: return FormatString(GetLanguageText(722, L"2-%d Players"), m_iPlayers);
    }
}
