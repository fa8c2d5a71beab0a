/*
 * Saves, loads and copies the header record of a scenario, including the name and id of the rules
 * set it plays with. Write emits the newest layout, while Read also accepts the two older ones by
 * skipping the fields they lack, so the field order in both must stay in step. LoadFromFile goes
 * through the installed document services and turns their result into the state flags.
 * RefreshRequiredFiles rebuilds the required-file list from the stored rules-set name.
 */
#include "core/HeaderInformationForScenario.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/HeaderInformationForGame.h"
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
    // The id is built from the title and a time id ahead of the base form, which then works with
    // the new value.
    m_strFileUID = CBCString::AppendTimeId(m_strTitle + L".s.");
    CHeaderInformationForFile::Write(s);
    s.WriteInt32(m_iPlayers);
    s.WriteAnsiString(m_strNations);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    s.WriteAnsiString(m_strDescription);
    s.WriteInt32(m_iHeight);
    s.WriteInt32(m_iWidth);
    s.WriteBool(m_bWrapLeftRight);
    s.WriteBool(m_bWrapTopBottom);
    // Brackets are removed from the stored name too, so a save can alter what RefreshRequiredFiles
    // later looks up.
    m_strUnitsetFileName = CBCString::StripAngleBrackets(m_strUnitsetFileName);
    s.WriteAnsiString(m_strUnitsetFileName);
    s.WriteAnsiString(m_strUnitsetId);
    s.WriteInt32(m_iPreviewWidth);
    s.WriteInt32(m_iPreviewHeight);
    s.WriteStringA(m_strPreviewCells);
}

bool CHeaderInformationForScenario::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (v < 1 || v > kScenarioHeaderVersion) return false;
    if (!CHeaderInformationForFile::Read(s)) return false;
    m_iPlayers = s.GetInt32();
    s.ReadAnsiString(m_strNations);
    s.ReadAnsiString(m_strDescription);
    m_strDescription = CBCString::StripAngleBrackets(m_strDescription);
    m_iHeight = s.GetInt32();
    m_iWidth = s.GetInt32();
    m_bWrapLeftRight = s.GetBool();
    m_bWrapTopBottom = s.GetBool();
    s.ReadAnsiString(m_strUnitsetFileName);
    m_strUnitsetFileName = CBCString::StripAngleBrackets(m_strUnitsetFileName);
    // The id came with version 3 but sits ahead of the preview, which came with version 2. A
    // version 2 file thus goes straight from the rules-set name to the preview width, and these
    // two tests must keep this order.
    if (v >= 3) s.ReadAnsiString(m_strUnitsetId);
    if (v >= 2) {
        m_iPreviewWidth = s.GetInt32();
        m_iPreviewHeight = s.GetInt32();
        m_strPreviewCells = s.GetStringA();
    }
    // One test covers all the reads above; on false, some members may already hold new values.
    if (s.HasOverrun()) return false;
    // Zero is accepted for the player count and both sizes; only negative values and those above
    // the limits fail.
    if (m_iPlayers < 0 || m_iPlayers > kMaxHeaderPlayers || m_iHeight < 0 || m_iHeight > kMaxHeaderMapSize ||
        m_iWidth < 0 || m_iWidth > kMaxHeaderMapSize)
        return false;
    // The header survives a preview that does not fit. Size and cells are reset together, since 0
    // x 0 with no cells is itself consistent.
    if (!IsPreviewConsistent(m_iPreviewWidth, m_iPreviewHeight, m_strPreviewCells)) {
        m_iPreviewWidth = m_iPreviewHeight = 0;
        m_strPreviewCells.clear();
    }
    return true;
}

void CHeaderInformationForScenario::CopyAll(const CHeaderInformationForFile& other) {
    CopyFrom(other);
    const auto* scen = dynamic_cast<const CHeaderInformationForScenario*>(&other);
    // Stops after the base fields when the source is not a scenario, and also when it is this
    // object.
    if (!scen || scen == this) return;
    m_iPlayers = scen->m_iPlayers;
    m_strNations = scen->m_strNations;
    m_strDescription = scen->m_strDescription;
    m_iHeight = scen->m_iHeight;
    m_iWidth = scen->m_iWidth;
    m_bWrapLeftRight = scen->m_bWrapLeftRight;
    m_bWrapTopBottom = scen->m_bWrapTopBottom;
    m_iPreviewWidth = scen->m_iPreviewWidth;
    m_iPreviewHeight = scen->m_iPreviewHeight;
    m_strPreviewCells = scen->m_strPreviewCells;
    m_strThumbnail = scen->m_strThumbnail;
    m_strUnitsetId = scen->m_strUnitsetId;
    m_strUnitsetFileName = scen->m_strUnitsetFileName;
}

void CHeaderInformationForScenario::RefreshRequiredFiles() {
    // Emptied first, so repeated calls do not pile up entries.
    ClearRequiredFiles();
    CString found;
    if (IDocumentHeaderServices* services = GetDocumentHeaderServices())
        services->SelectUnitset(m_strUnitsetFileName, found);
    // The lookup's result and the found name are not used here: the entry always carries the name
    // the scenario stores.
    AddRequiredFile(m_strUnitsetFileName, false);
}

bool CHeaderInformationForScenario::LoadFromFile(const CString& path) {
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    // Without installed services nothing is read and all three flags below become false.
    bool ok = services && services->ReadScenarioHeader(path, *this);
    m_bValid = m_bLocal = m_bPresent = ok;
    if (ok) UpdateOwnershipFlags();
    return ok;
}

// Sets name and id together so they describe the same rules set. The required-file list follows
// only at the next RefreshRequiredFiles.
void CHeaderInformationForScenario::SetRulesSet(const CString& fileName, const CString& id) {
    m_strUnitsetFileName = fileName;
    m_strUnitsetId = id;
}

CString CHeaderInformationForScenario::GetSizeText() const { return MakeSizeText(m_iWidth, m_iHeight); }
CString CHeaderInformationForScenario::GetWrapText() const {
    return MakeWrapText(m_bWrapLeftRight, m_bWrapTopBottom);
}
// One wording serves every count, unlike the map's text: 4 gives "4 Players" in the fallback
// wording.
CString CHeaderInformationForScenario::GetPlayersText() const {
    return FormatString(GetLanguageText(723, L"%d Players"), m_iPlayers);
}
