// CHeaderInformationForMap: the header of a map (".map"), kept in the
// maps-and-scenarios folder.
#pragma once

#include <string>

#include "core/HeaderInformationForFile.h"

class CHeaderInformationForMap : public CHeaderInformationForFile {
public:
    CHeaderInformationForMap();
    ~CHeaderInformationForMap() override;

    // Save form (version 2); a new FileUID is made on every write. The
    // thumbnail is not saved.
    void Write(CByteStream& s) override;
    // Versions 1 and 2; false otherwise, when the base form fails or a value
    // is out of bounds. Leaves valid to the caller.
    bool Read(CByteStream& s) override;
    // The base fields and the map's own.
    void CopyAll(const CHeaderInformationForFile& other) override;

    int GetKind() const override { return kHeaderKindMap; }
    CString GetDescription() const override { return m_strDescription; }
    CString GetFullPath() const override { return JoinKindFolder(m_strFileName); }

    // Reads the header through the installed document services.
    bool LoadFromFile(const CString& path);

    // Display texts
    CString GetSizeText() const;
    CString GetWrapText() const;
    // "0 Players", "1 Player", "2 Players", "2-%d Players".
    CString GetPlayersText() const;

    int m_iPlayers = 0;
    CString m_strDescription;
    int m_iHeight = 0;
    int m_iWidth = 0;
    bool m_bWrapLeftRight = false;
    bool m_bWrapTopBottom = false;
    int m_iPreviewWidth = 0;
    int m_iPreviewHeight = 0;
    std::string m_strPreviewCells;  // one character per cell, row by row
    std::string m_strThumbnail;     // from server listings only

protected:
    CString GetDisplayPrefix() const override;
    CString GetKindFolder() const override;
};
