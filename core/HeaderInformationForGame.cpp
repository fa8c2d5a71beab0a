/*
 * Extends the base header record with what describes a saved game, such as its map, players, turn
 * and preview. LoadFromFile names the file and hands the header to the document services, while
 * FillFromSettings takes values from a game's settings instead. Write puts the game's own version
 * number in front of the base record, and Read takes the two back in that order. The title after a
 * successful Read comes from the file name, so m_strFileName must be set first.
 */
#include "core/HeaderInformationForGame.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/LanguageTable.h"

namespace {
// Separate from the base record's version, which follows it in the stream with its own number.
constexpr int kGameHeaderVersion = 8;

bool InRange(int value, int low, int high) { return value >= low && value <= high; }
}  // namespace

CHeaderInformationForGame::CHeaderInformationForGame() { m_strKindText = L"game"; }
CHeaderInformationForGame::~CHeaderInformationForGame() = default;

CString CHeaderInformationForGame::GetDisplayPrefix() const { return GetLanguageText(713, L"Game: "); }
CString CHeaderInformationForGame::GetKindFolder() const { return GetSavedGamesFolder(); }

void CHeaderInformationForGame::Write(CByteStream& s) {
    s.WriteInt32(kGameHeaderVersion);
    // Each write makes a new file id, which must be set before the base Write puts it in the
    // stream.
    m_strFileUID = CBCString::AppendTimeId(m_strTitle + L".g.");
    CHeaderInformationForFile::Write(s);
    s.WriteUnicodeString(m_strMapName);
    s.WriteInt32(m_iPlayers);
    // Holds the place of a number that Read skips; dropping it would shift the fields after it.
    s.WriteInt32(0);
    s.WriteInt32(m_iSecondPlayerCount);
    s.WriteUnicodeString(m_strCarriedText);
    s.WriteUnicodeString(m_strScenarioName);
    s.WriteUnicodeString(m_strUnitsetFileName);
    WriteSizeAndWrap(s);
    s.WriteInt32(m_iCurrentTurn);
    s.WriteInt32(m_iLocalPlayerNumber);
    s.WriteUnicodeString(m_strLocalPlayerName);
    s.WriteUnicodeString(m_strPlayerNames);
    WritePreview(s);
    s.WriteBool(m_bPBEM);
    s.WriteBool(m_bHosted);
    s.WriteBool(m_bLocalPlayerOut);
    s.WriteBool(m_bWorldGameState);
}

// The version checks follow stream order, not version order. A version 5 record, for example, has
// 8-bit texts, the map name, the local player number, the preview and the last two flags, but
// neither m_bPBEM nor m_bHosted, which keep their earlier values.
bool CHeaderInformationForGame::Read(CByteStream& s) {
    int32_t v = s.GetInt32();
    if (!CHeaderInformationForFile::Read(s)) return false;
    // Texts before version 8 are 8-bit, later ones UTF-16.
    auto readText = [&s, v](CString& out) {
        if (v <= 7)
            s.ReadAnsiString(out);
        else
            s.ReadUnicodeString(out);
    };
    if (v >= 5) readText(m_strMapName);
    m_iPlayers = s.GetInt32();
    s.GetInt32();
    m_iSecondPlayerCount = s.GetInt32();
    for (CString* text : {&m_strCarriedText, &m_strScenarioName, &m_strUnitsetFileName}) {
        readText(*text);
        *text = CBCString::StripAngleBrackets(*text);
    }
    ReadSizeAndWrap(s);
    m_iCurrentTurn = s.GetInt32();
    if (v >= 3) m_iLocalPlayerNumber = s.GetInt32();
    for (CString* text : {&m_strLocalPlayerName, &m_strPlayerNames}) {
        readText(*text);
        *text = CBCString::StripAngleBrackets(*text);
    }
    if (v >= 2) ReadPreview(s);
    if (v >= 6) m_bPBEM = s.GetBool();
    if (v >= 7) m_bHosted = s.GetBool();
    if (v >= 4) {
        m_bLocalPlayerOut = s.GetBool();
        m_bWorldGameState = s.GetBool();
    }
    if (s.HasOverrun()) return false;
    // The local player number may be -1, while the player counts start at 0. One value out of
    // range fails the whole read before m_bValid is set.
    if (!InRange(m_iPlayers, 0, kMaxHeaderPlayers) || !InRange(m_iSecondPlayerCount, 0, kMaxHeaderPlayers) ||
        !InRange(m_iLocalPlayerNumber, -1, kMaxHeaderPlayers) || !IsSizeInBounds())
        return false;
    DropUnfitPreview();
    // A name that starts with "." keeps the whole name, whatever follows.
    int dot = m_strFileName.Find(L'.');
    // Replaces the title read from the stream: "Foo.Bob.game" gives "Foo".
    m_strTitle = dot > 0 ? m_strFileName.Left(dot) : m_strFileName;
    m_bValid = true;
    return true;
}

void CHeaderInformationForGame::CopyAll(const CHeaderInformationForFile&) {}

void CHeaderInformationForGame::RefreshRequiredFiles() {
    ClearRequiredFiles();
    CString found;
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    // The name changes only when services exist and the selection succeeds with a different name;
    // otherwise the stored name is listed as it is.
    if (services && services->SelectUnitset(m_strUnitsetFileName, found) && found != m_strUnitsetFileName)
        m_strUnitsetFileName = found;
    AddRequiredFile(m_strUnitsetFileName, false);
}

bool CHeaderInformationForGame::LoadFromFile(const CString& path) {
    m_strFileName = CBCString::FileNameFromPath(path);
    m_bValid = false;
    SplitDocumentFileName(m_strFileName, &m_strTitle);
    IDocumentHeaderServices* services = GetDocumentHeaderServices();
    bool ok = services && services->ReadGameFileHeader(path, *this);
    // The outcome overrides any m_bValid set during the read, and without services it is false. On
    // failure the ownership flags stay as they were.
    m_bValid = m_bLocal = m_bPresent = ok;
    if (ok) UpdateOwnershipFlags();
    return ok;
}

// Both player counts take the same number, so GetPlayersText shows "4/4" for four players. Fields
// the settings do not supply, such as the turn and the local player, stay unchanged.
void CHeaderInformationForGame::FillFromSettings(const CGameHeaderSettings& settings) {
    m_iPlayers = m_iSecondPlayerCount = settings.m_iPlayers;
    m_strMapName = settings.m_strMapTitleIfMap;
    m_strScenarioName = settings.m_strMapTitleIfScenario;
    m_strUnitsetFileName = settings.m_strUnitsetName;
    m_iHeight = settings.m_iHeight;
    m_iWidth = settings.m_iWidth;
    m_bWrapLeftRight = settings.m_bWrapLeftRight;
    m_bWrapTopBottom = settings.m_bWrapTopBottom;
    m_strPlayerNames.Empty();
    for (size_t i = 0; i < settings.m_playerNames.size(); ++i) {
        if (i > 0) m_strPlayerNames += L", ";
        m_strPlayerNames += settings.m_playerNames[i];
    }
    m_bPBEM = settings.m_bPBEM;
}

CString CHeaderInformationForGame::GetPlayersText() const {
    return FormatString(L"%d/%d", m_iPlayers, m_iSecondPlayerCount);
}
