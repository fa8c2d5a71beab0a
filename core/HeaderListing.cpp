/*
 * Turns one listing node into a header record. CreateHeaderFromListing walks the children twice:
 * first for the file type, because that decides which class is built, then to hand each name and
 * value to ApplyListingValue, which writes straight into the record's fields. Names that suit
 * every kind are tried first, and the record's dynamic type then selects the names special to it.
 * The file name check comes last because it judges the finished record, so no value may be applied
 * after it.
 */
#include "core/HeaderListing.h"

#include "core/HTMLEntities.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/StringData.h"
#include "platform/Number.h"
#include "platform/TextCodec.h"

namespace {

int ToInt(const CString& value) { return static_cast<int>(qel::Wtol(value.Str())); }
float ToFloat(const CString& value) { return static_cast<float>(qel::Wtof(value.Str())); }
// Just the exact text "1" is true; "true", "01" and an empty value all give false.
bool ToFlag(const CString& value) { return value == L"1"; }
std::string ToAnsi(const CString& value) { return qel::WideToAnsi(value); }

// Fields maps and scenarios share.
template <typename THeader>
bool ApplyMapValue(THeader& h, const std::string& name, const CString& value) {
    // The result tells whether the name was one of these. The scenario branch of ApplyListingValue
    // needs it to go on to its own names, while the map branch has nothing further to try and
    // ignores it.
    if (name == "NumberOfPlayers") h.m_iPlayers = ToInt(value);
    else if (name == "Thumbnail") h.m_strThumbnail = ToAnsi(value);
    else if (name == "MapWidth") h.m_iWidth = ToInt(value);
    else if (name == "MapHeight") h.m_iHeight = ToInt(value);
    else if (name == "WrapRight") h.m_bWrapLeftRight = ToFlag(value);
    else if (name == "WrapBottom") h.m_bWrapTopBottom = ToFlag(value);
    else if (name == "Description") h.m_strDescription = value;
    else return false;
    return true;
}

}  // namespace

bool IsListingReferenceText(const std::string& name) {
    return name == "Title" || name == "Author" || name == "ScenarioNations" || name == "Description";
}

std::unique_ptr<CHeaderInformationForFile> MakeHeaderForListingType(const CString& fileType) {
    if (fileType == L"map") return std::make_unique<CHeaderInformationForMap>();
    if (fileType == L"scen") return std::make_unique<CHeaderInformationForScenario>();
    if (fileType == L"unitset") return std::make_unique<CHeaderInformationForUnitset>();
    return nullptr;
}

void ApplyListingValue(CHeaderInformationForFile& h, const std::string& name, const CString& value) {
    // The first match ends the chain, so a name tested here never reaches the branches for a kind.
    // "Author" fills two fields at once, the author and the first author.
    if (name == "FileUID") h.m_strFileUID = value;
    else if (name == "Title") h.m_strTitle = value;
    else if (name == "Author") h.m_strAuthor = h.m_strFirstAuthor = value;
    else if (name == "Version") h.m_strVersion = value;
    else if (name == "ReqAppVersion") h.m_appVersion.Parse(value);
    else if (name == "RequiredMediaFiles") h.ParseRequiredFiles(value);
    else if (name == "Score") h.m_fScore = ToFloat(value);
    else if (name == "Popularity") h.m_fPopularity = ToFloat(value);
    else if (name == "Votes") h.m_iVotes = ToInt(value);
    else if (name == "DownloadCount") h.m_iDownloadCount = ToInt(value);
    else if (name == "CommentCount") h.m_iCommentCount = ToInt(value);
    else if (name == "DownloadSize") h.m_iFileSize = ToInt(value);
    else if (name == "ModifiedDate") h.SetModifiedDate(value);
    else if (name == "Shared") h.m_bShared = ToFlag(value);
    else if (auto* map = dynamic_cast<CHeaderInformationForMap*>(&h)) ApplyMapValue(*map, name, value);
    else if (auto* scen = dynamic_cast<CHeaderInformationForScenario*>(&h)) {
        if (ApplyMapValue(*scen, name, value)) return;
        if (name == "ScenarioNations") scen->m_strNations = value;
        else if (name == "ScenarioUnitsetFileId") scen->m_strUnitsetFileName = value;
        else if (name == "ScenarioUnitsetUniqueId") scen->m_strUnitsetId = value;
    } else if (auto* rules = dynamic_cast<CHeaderInformationForUnitset*>(&h)) {
        // "Description" appears again here because a rules set does not pass through
        // ApplyMapValue, which stores it for maps and scenarios.
        if (name == "Dependencies") rules->ParseDependencies(value);
        else if (name == "Description") rules->m_strDescription = value;
    }
}

std::unique_ptr<CHeaderInformationForFile> CreateHeaderFromListing(const CStringDataItem& node) {
    CString fileType;
    // There is no early exit, so the last "FileType" wins. With none at all the type stays empty,
    // no class matches and the result is null.
    for (const auto& child : node.GetChildren())
        if (child->GetName() == "FileType") fileType = CString(child->GetValue());
    std::unique_ptr<CHeaderInformationForFile> header = MakeHeaderForListingType(fileType);
    if (!header) return nullptr;
    for (const auto& child : node.GetChildren()) {
        const std::string& name = child->GetName();
        // ApplyListingValue stores text as it gets it, so references must be decoded here; values
        // under other names are converted unchanged.
        ApplyListingValue(*header, name,
                          IsListingReferenceText(name) ? DecodeCharacterReferences(child->GetValue())
                                                       : CString(child->GetValue()));
    }
    if (!header->HasSafeFileNameParts()) return nullptr;
    return header;
}
