// CHeaderInformationWithMap: what the headers of files holding a map (game, map,
// scenario) share: the world's size, its wrapping and a small preview.
#pragma once

#include <string>

#include "core/HeaderInformationForFile.h"

class CHeaderInformationWithMap : public CHeaderInformationForFile {
public:
    ~CHeaderInformationWithMap() override;

    // Display texts
    CString GetSizeText() const;
    CString GetWrapText() const;

    // Stores the preview only when the cells hold width x height characters.
    void SetMapPreview(int width, int height, const std::string& cells);

    int m_iHeight = 0;  // world size in cells
    int m_iWidth = 0;
    bool m_bWrapLeftRight = false;
    bool m_bWrapTopBottom = false;
    int m_iPreviewWidth = 0;
    int m_iPreviewHeight = 0;
    std::string m_strPreviewCells;  // one character per cell, row by row

protected:
    CHeaderInformationWithMap();

    // Height, width and the two wrap flags, in the order every form keeps.
    void WriteSizeAndWrap(CByteStream& s) const;
    void ReadSizeAndWrap(CByteStream& s);
    // Preview width, height and cells.
    void WritePreview(CByteStream& s) const;
    void ReadPreview(CByteStream& s);
    // Height and width within the map bounds.
    bool IsSizeInBounds() const;
    // A preview read from a file that does not fit its size is dropped rather
    // than handed on.
    void DropUnfitPreview();
    void CopyMapFields(const CHeaderInformationWithMap& other);
};

CString MakeSizeText(int width, int height);
CString MakeWrapText(bool leftRight, bool topBottom);
// A preview read from a file fits its size: dimensions within the map bounds
// and exactly width x height cells.
bool IsPreviewConsistent(int width, int height, const std::string& cells);
