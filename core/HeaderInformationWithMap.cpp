/*
 * Handles the size, wrap and preview of a world for headers that carry them: checks, stream form,
 * copying and display texts. The stream readers store what they find unchecked; IsSizeInBounds and
 * DropUnfitPreview judge the values afterwards, the first by its result and the second by removing
 * the preview. Each writer and its reader must keep the same field order.
 */
#include "core/HeaderInformationWithMap.h"

#include "core/ByteStream.h"
#include "core/LanguageTable.h"

namespace {
bool HeaderInRange(int value, int low, int high) { return value >= low && value <= high; }
}  // namespace

CString MakeSizeText(int width, int height) {
    // Width comes first here, while the stream holds height first: width 80 and height 50 give
    // "Size: 80 x 50" in the fallback wording.
    return FormatString(GetLanguageText(714, L"Size: %d x %d"), width, height);
}

CString MakeWrapText(bool leftRight, bool topBottom) {
    // Both directions are tested first; otherwise the single tests would answer for them.
    if (leftRight && topBottom) return GetLanguageText(718, L"Wrap: Left-Right, Top-Bottom");
    if (leftRight) return GetLanguageText(716, L"Wrap: Left-Right");
    if (topBottom) return GetLanguageText(717, L"Wrap: Top-Bottom");
    return GetLanguageText(715, L"Wrap: None");
}

bool IsPreviewConsistent(int width, int height, const std::string& cells) {
    // Ranges are tested first, so two negative sizes cannot pass by multiplying to a positive cell
    // count.
    if (!HeaderInRange(width, 0, kMaxHeaderMapSize) || !HeaderInRange(height, 0, kMaxHeaderMapSize)) return false;
    // Multiplied in 64 bits. 40 x 25 needs exactly 1000 characters, and 0 x 0 needs none.
    return static_cast<long long>(width) * height == static_cast<long long>(cells.size());
}

CHeaderInformationWithMap::CHeaderInformationWithMap() = default;
CHeaderInformationWithMap::~CHeaderInformationWithMap() = default;

CString CHeaderInformationWithMap::GetSizeText() const { return MakeSizeText(m_iWidth, m_iHeight); }
CString CHeaderInformationWithMap::GetWrapText() const { return MakeWrapText(m_bWrapLeftRight, m_bWrapTopBottom); }

void CHeaderInformationWithMap::SetMapPreview(int width, int height, const std::string& cells) {
    // A preview that does not fit is ignored and the earlier one stays.
    if (!IsPreviewConsistent(width, height, cells)) return;
    m_iPreviewWidth = width;
    m_iPreviewHeight = height;
    m_strPreviewCells = cells;
}

void CHeaderInformationWithMap::WriteSizeAndWrap(CByteStream& s) const {
    s.WriteInt32(m_iHeight);
    s.WriteInt32(m_iWidth);
    s.WriteBool(m_bWrapLeftRight);
    s.WriteBool(m_bWrapTopBottom);
}

void CHeaderInformationWithMap::ReadSizeAndWrap(CByteStream& s) {
    m_iHeight = s.GetInt32();
    m_iWidth = s.GetInt32();
    m_bWrapLeftRight = s.GetBool();
    m_bWrapTopBottom = s.GetBool();
}

void CHeaderInformationWithMap::WritePreview(CByteStream& s) const {
    s.WriteInt32(m_iPreviewWidth);
    s.WriteInt32(m_iPreviewHeight);
    s.WriteStringA(m_strPreviewCells);
}

void CHeaderInformationWithMap::ReadPreview(CByteStream& s) {
    m_iPreviewWidth = s.GetInt32();
    m_iPreviewHeight = s.GetInt32();
    m_strPreviewCells = s.GetStringA();
}

bool CHeaderInformationWithMap::IsSizeInBounds() const {
    // Zero and the limit itself are both accepted.
    return HeaderInRange(m_iHeight, 0, kMaxHeaderMapSize) && HeaderInRange(m_iWidth, 0, kMaxHeaderMapSize);
}

void CHeaderInformationWithMap::DropUnfitPreview() {
    if (IsPreviewConsistent(m_iPreviewWidth, m_iPreviewHeight, m_strPreviewCells)) return;
    // All three are reset together, which leaves a preview that passes the same check.
    m_iPreviewWidth = m_iPreviewHeight = 0;
    m_strPreviewCells.clear();
}

// Copies without checking, so the preview here is as consistent as the source's.
void CHeaderInformationWithMap::CopyMapFields(const CHeaderInformationWithMap& other) {
    m_iHeight = other.m_iHeight;
    m_iWidth = other.m_iWidth;
    m_bWrapLeftRight = other.m_bWrapLeftRight;
    m_bWrapTopBottom = other.m_bWrapTopBottom;
    m_iPreviewWidth = other.m_iPreviewWidth;
    m_iPreviewHeight = other.m_iPreviewHeight;
    m_strPreviewCells = other.m_strPreviewCells;
}
