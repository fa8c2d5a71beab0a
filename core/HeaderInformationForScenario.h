// CHeaderInformationForScenario: the header of a scenario (".scen"), kept in
// the maps-and-scenarios folder. A scenario names the rules set it plays with.
#pragma once

#include <string>

#include "core/HeaderInformationForFile.h"

class CHeaderInformationForScenario : public CHeaderInformationForFile {
public:
    CHeaderInformationForScenario();
    ~CHeaderInformationForScenario() override;

    // Save form (version 3); a new FileUID is made on every write. The
    // thumbnail is not saved.
    void Write(CByteStream& s) override;
    // Versions 1 to 3; false otherwise, when the base form fails or a value is
    // out of bounds. Leaves valid to the caller.
    bool Read(CByteStream& s) override;
    // The base fields and the scenario's own.
    void CopyAll(const CHeaderInformationForFile& other) override;

    int GetKind() const override { return kHeaderKindScenario; }
    CString GetDescription() const override { return m_strDescription; }
    CString GetFullPath() const override { return JoinKindFolder(m_strFileName); }
    // The rules set the scenario names, found or not.
    void RefreshRequiredFiles() override;

    // Reads the header through the installed document services.
    bool LoadFromFile(const CString& path);
    void SetRulesSet(const CString& fileName, const CString& id);

    // Display texts
    CString GetSizeText() const;
    CString GetWrapText() const;
    CString GetPlayersText() const;  // "%d Players"

    int m_iPlayers = 0;
    CString m_strNations;
    CString m_strDescription;
    int m_iHeight = 0;
    int m_iWidth = 0;
    bool m_bWrapLeftRight = false;
    bool m_bWrapTopBottom = false;
    int m_iPreviewWidth = 0;
    int m_iPreviewHeight = 0;
    std::string m_strPreviewCells;  // one character per cell, row by row
    std::string m_strThumbnail;     // from server listings only
    CString m_strUnitsetId;         // the rules set's file id
    CString m_strUnitsetFileName;   // the rules set's file name

protected:
    CString GetDisplayPrefix() const override;
    CString GetKindFolder() const override;
};
