/*
 * Saves and restores one nation's settings record, answers who controls it and loads its flag
 * pictures. Serialize writes a fixed field order that Deserialize follows, branching on the stored
 * version for older layouts. The player kind and the message target are separate facts:
 * IsLocalPlayer looks at the target alone, while GetDescription uses both. Flag names from
 * construction and loading pass through SetFlagFile, which lets only plain file names reach the
 * picture loader.
 */
#include "world/Player.h"

#include "core/BCString.h"
#include "core/ByteStream.h"
#include "core/DocumentFileName.h"
#include "core/LanguageTable.h"
#include "platform/Paths.h"
#include "world/FloatToInt.h"

namespace {

constexpr uint32_t kMagenta = 0x00FF00FF;

}  // namespace


// The other constructor delegates here, so the multipliers exist before Serialize or Deserialize
// dereferences the pointer unchecked. They receive this object's address, which is one reason a
// player must not be copied.
CPlayer::CPlayer() : m_pFoodMultipliers(std::make_unique<CPlayerFoodMultipliers>(this)) {}

CPlayer::CPlayer(int number, const CString& name, int /*unused*/, int kind, const CString& flagFile,
                 const CString& unitsubset)
    : CPlayer() {
    m_iNumber = number;
    m_strName = name;
    m_iKind = kind;
    m_strUnitsubset = unitsubset;
    m_iMessageTargetId = -1;
    SetFlagFile(flagFile);
}

CPlayer::~CPlayer() = default;

// The order and width of the fields are the format. A new field needs a higher kVersion and a
// matching version test in Deserialize, or older saves are read out of step.
void CPlayer::Serialize(CByteStream& stream) const {
    stream.WriteTag("Xf");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iNumber);
    stream.WriteInt32(m_iKind);
    stream.WriteInt32(m_iMessageTargetId);
    stream.WriteAnsiString(m_strMessageTargetName);
    stream.WriteAnsiString(m_strText1);
    stream.WriteAnsiString(m_strText2);
    stream.WriteFloat(m_fProductionMultiplier);
    m_pFoodMultipliers->Serialize(stream);
    stream.WriteInt32(m_iStartingMoney);
    stream.WriteInt32(m_iStartingIron);
    stream.WriteInt32(m_iStartingOil);
    stream.WriteInt32(m_iStartingFood);
    stream.WriteInt32(m_iStartingCities);
    stream.WriteUnicodeString(m_strName);
    stream.WriteUnicodeString(m_strFlagFile);
    stream.WriteUnicodeString(m_strUnitsubset);
    stream.WriteInt32(m_iLastSubmittedTurn);
    stream.WriteBool(m_bResigned);
    stream.WriteBool(m_bDefeated);
    stream.WriteInt32(m_iTurnLeft);
    stream.WriteBool(m_bCannotMakePeace);
    stream.WriteBool(m_bCannotDeclareWar);
}

// Fields are overwritten as they are read, so after a false result the player may hold a mix of
// old and new values.
bool CPlayer::Deserialize(CByteStream& stream) {
    if (stream.GetRemaining() == 0) {  // nothing to read (and no block to search for the tag)
        stream.SetOverrun();
        return false;
    }
    stream.GetStringA();  // the tag, not checked
    const int version = stream.GetInt32();
    m_iNumber = stream.GetInt32();
    // The number indexes the 11 x 11 relation matrices and the per-player arrays.
    if (!IsValidPlayerNumber(m_iNumber)) {
        stream.SetOverrun();
        return false;
    }
    m_iKind = stream.GetInt32();
    m_iMessageTargetId = stream.GetInt32();
    // A saved 0 is not taken as this machine: it becomes -1, and IsLocalPlayer then answers false
    // until a target is assigned.
    if (m_iMessageTargetId == 0) m_iMessageTargetId = -1;
    stream.ReadAnsiString(m_strMessageTargetName);
    // A field missing from an old version keeps its present value. A version 6 record, for
    // example, brings food multipliers but leaves both texts alone.
    if (version >= 7) {
        stream.ReadAnsiString(m_strText1);
        stream.ReadAnsiString(m_strText2);
    }
    m_fProductionMultiplier = stream.GetFloat();
    if (version >= 3) m_pFoodMultipliers->Deserialize(stream);
    if (version >= 9) {
        m_iStartingMoney = stream.GetInt32();
        m_iStartingIron = stream.GetInt32();
        m_iStartingOil = stream.GetInt32();
        m_iStartingFood = stream.GetInt32();
    } else {
        // Old records keep them as floats; garbage must not leave the int range.
        m_iStartingMoney = TruncateToInt(stream.GetFloat());
        m_iStartingIron = TruncateToInt(stream.GetFloat());
        m_iStartingOil = TruncateToInt(stream.GetFloat());
        m_iStartingFood = TruncateToInt(stream.GetFloat());
    }
    if (version >= 10) m_iStartingCities = stream.GetInt32();
    // Held aside so that the name reaches the player only through SetFlagFile, once the whole
    // record has been read.
    CString flagFile;
    if (version >= 8) {
        stream.ReadUnicodeString(m_strName);
        stream.ReadUnicodeString(flagFile);
        stream.ReadUnicodeString(m_strUnitsubset);
    } else {
        stream.ReadAnsiString(m_strName);
        if (version == 1) stream.GetStringA();  // a text the first version kept
        stream.ReadAnsiString(flagFile);
        stream.ReadAnsiString(m_strUnitsubset);
    }
    m_iLastSubmittedTurn = stream.GetInt32();
    m_bResigned = stream.GetBool();
    m_bDefeated = stream.GetBool();
    if (version >= 5) m_iTurnLeft = stream.GetInt32();
    if (version >= 4) {
        m_bCannotMakePeace = stream.GetBool();
        m_bCannotDeclareWar = stream.GetBool();
    }
    // One test covers the reads above; it comes before the flag so that a truncated record loads
    // no picture.
    if (stream.HasOverrun()) return false;
    SetFlagFile(CBCString::FileNameFromPath(flagFile));
    return true;
}

bool CPlayer::IsHuman() const {
    return m_iKind == enumLocalPlayer || m_iKind == enumRemotePlayer || m_iKind == enumPBEMPlayer;
}

// Level 0 does not single out computer players: kind 2 and the human kinds share it, so ask
// IsHuman for that.
int CPlayer::GetAILevel() const {
    switch (m_iKind) {
    case enumNoviceAI: return 1;
    case enumVeteranAI: return 2;
    case enumEliteAI: return 3;
    default: return 0;
    }
}

// The two fixed ids are settled first; only other ids need the lookup, which fills in the
// connection type.
bool CPlayer::IsLocalPlayer() const {
    if (m_iMessageTargetId == 0) return true;
    if (m_iMessageTargetId == -1) return false;
    int connectionType = 0;
    if (!GetWorldServices().FindMessageTarget(m_iMessageTargetId, connectionType)) return true;
    return connectionType == 1;
}

CString CPlayer::GetDescription() const {
    CString kindText;
    switch (m_iKind) {
    case enumNoviceAI: kindText = GetLanguageText(111, L"Novice AI"); break;
    case enumVeteranAI: kindText = GetLanguageText(112, L"Veteran AI"); break;
    case enumEliteAI: kindText = GetLanguageText(113, L"Elite AI"); break;
    case enumPBEMPlayer: kindText = GetLanguageText(2107, L"PBEM Player"); break;
    case enumLocalPlayer:
    // Both kinds share this branch because the wording follows the connection. A kind 1 player
    // whose target has connection type 1 reads as "Local Player".
    case enumRemotePlayer: {
        int connectionType = 0;
        bool local = GetWorldServices().FindMessageTarget(m_iMessageTargetId, connectionType) &&
                     connectionType == 1;
        kindText = local ? GetLanguageText(109, L"Local Player") : GetLanguageText(96, L"Remote Player");
        break;
    }
    default: return CString();
    }
    return kindText + L" - " + m_strName;
}

CString CPlayer::GetFlagDisplayName() const {
    return GetWorldServices().GetFlagDisplayName(CBCString::FileTitleFromPath(m_strFlagFile));
}

CString CPlayer::GetFlagRelativePath() const { return CString(L"Data\\Images\\Flags\\") + m_strFlagFile; }

CString CPlayer::GetFlagImagePath() const {
    return qel::GetProgramFolder() + L"\\Data\\Images\\Flags\\" + m_strFlagFile;
}

IFlagPicture* CPlayer::EnsurePicture(std::unique_ptr<IFlagPicture>& picture, EFlagPictureKind kind) {
    // A null result is not remembered as final, so the next call asks the services again; callers
    // must test the pointer.
    if (!picture) picture = GetWorldServices().CreateFlagPicture(kind);
    return picture.get();
}

void CPlayer::SetFlagFile(const CString& flagFile) {
    // Released before the name check, so a rejected name does not leave the previous flag's pixels
    // behind. The picture object itself stays for reuse.
    if (m_pFlagBitmap) m_pFlagBitmap->Release();
    m_strFlagFile = flagFile;
    // The name comes from saved games and setup messages: never let it leave the flags folder.
    if (!IsPlainFileName(m_strFlagFile)) return;
    if (IFlagPicture* bitmap = EnsurePicture(m_pFlagBitmap, EFlagPictureKind::Bitmap))
        bitmap->Load(GetFlagRelativePath(), false, 0);
}

void CPlayer::LoadFlagSprite() {
    // Tested again here because SetFlagFile keeps a rejected name in the field.
    if (!IsPlainFileName(m_strFlagFile)) return;
    IFlagPicture* sprite = EnsurePicture(m_pFlagSprite, EFlagPictureKind::Sprite);
    // The pixel test makes repeated calls cheap, since a loaded sprite is left as it is.
    if (sprite && !sprite->HasPixels()) sprite->Load(GetFlagRelativePath(), true, kMagenta);
}
