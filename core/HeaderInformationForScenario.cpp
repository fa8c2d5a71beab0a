#include "core/HeaderInformationForScenario.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/LanguageTable.h"

namespace {
constexpr int kScenarioHeaderVersion = 3;
}

CHeaderInformationForScenario::CHeaderInformationForScenario() { m_strKindText = L"scen"; }
CHeaderInformationForScenario::~CHeaderInformationForScenario() = default;

CString CHeaderInformationForScenario::GetDisplayPrefix() const { return GetLanguageText(499, L"Scenario: "); }
CString CHeaderInformationForScenario::GetKindFolder() const { return GetMapsAndScenariosFolder(); }

void CHeaderInformationForScenario::Write(CByteStream& s) {
    s.WriteInt32(kScenarioHeaderVersion);
    m_strFileUID = CBCString::AppendTimeId(m_strTitle + L".s.");
    CHeaderInformationForFile::Write(s);
    s.WriteInt32(m_iPlayers);
    s.WriteAnsiString(m_strNations);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    s.WriteAnsiString(m_strDescription);
    WriteSizeAndWrap(s);
    m_strUnitsetFileName = CBCString::StripAngleBrackets(m_strUnitsetFileName);
    s.WriteAnsiString(m_strUnitsetFileName);
    s.WriteAnsiString(m_strUnitsetId);
    WritePreview(s);
}

bool CHeaderInformationForScenario::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (v < 1 || v > kScenarioHeaderVersion) return false;
    if (!CHeaderInformationForFile::Read(s)) return false;
    m_iPlayers = s.GetInt32();
    s.ReadAnsiString(m_strNations);
    s.ReadAnsiString(m_strDescription);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    ReadSizeAndWrap(s);
    s.ReadAnsiString(m_strUnitsetFileName);
    m_strUnitsetFileName = CBCString::StripAngleBrackets(m_strUnitsetFileName);
    if (v >= 3) s.ReadAnsiString(m_strUnitsetId);
    if (v >= 2) ReadPreview(s);
    if (s.HasOverrun()) return false;
    if (m_iPlayers < 0 || m_iPlayers > kMaxHeaderPlayers || !IsSizeInBounds()) return false;
    DropUnfitPreview();
    return true;
}

void CHeaderInformationForScenario::CopyAll(const CHeaderInformationForFile& other) {
    CopyFrom(other);
    const auto* scen = dynamic_cast<const CHeaderInformationForScenario*>(&other);
    if (!scen || scen == this) return;
    m_iPlayers = scen->m_iPlayers;
    m_strNations = scen->m_strNations;
    m_strDescription = scen->m_strDescription;
    CopyMapFields(*scen);
    m_strThumbnail = scen->m_strThumbnail;
    m_strUnitsetId = scen->m_strUnitsetId;
    m_strUnitsetFileName = scen->m_strUnitsetFileName;
}

void CHeaderInformationForScenario::RefreshRequiredFiles() {
    ClearRequiredFiles();
    CString found;
    if (IDocumentHeaderServices* services = GetDocumentHeaderServices())
        services->SelectUnitset(m_strUnitsetFileName, found);
    AddRequiredFile(m_strUnitsetFileName, false);
}

bool CHeaderInformationForScenario::LoadFromFile(const CString& path) {
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    bool ok = services && services->ReadScenarioHeader(path, *this);
    m_bValid = m_bLocal = m_bPresent = ok;
    if (ok) UpdateOwnershipFlags();
    return ok;
}

void CHeaderInformationForScenario::SetRulesSet(const CString& fileName, const CString& id) {
    m_strUnitsetFileName = fileName;
    m_strUnitsetId = id;
}

CString CHeaderInformationForScenario::GetPlayersText() const {
    return FormatString(GetLanguageText(723, L"%d Players"), m_iPlayers);
}
