// CHeaderInformationForGame: the header of a saved game (".game"), kept in the
// saved-games folder. Its Version is the save time ("YYYYMMDD-hhmmss").
#pragma once

#include <string>
#include <vector>

#include "core/HeaderInformationForFile.h"

// What a saved game's header takes from the game settings; the world fills it
// from its settings record before a save.
class CGameHeaderSettings {
public:
    int m_iPlayers = 0;                  // number of players of the settings
    CString m_strMapTitleIfMap;          // map title when started from a map file
    CString m_strMapTitleIfScenario;     // map title when started from a scenario
    CString m_strUnitsetName;            // the rules set's file name
    int m_iHeight = 0;                   // world size in cells
    int m_iWidth = 0;
    bool m_bWrapLeftRight = false;
    bool m_bWrapTopBottom = false;
    std::vector<CString> m_playerNames;  // in player order
    bool m_bPBEM = false;                // a play-by-email game
};

class CHeaderInformationForGame : public CHeaderInformationForFile {
public:
    CHeaderInformationForGame();
    ~CHeaderInformationForGame() override;

    // Save form (version 8); a new FileUID is made on every write.
    void Write(CByteStream& s) override;
    // Any version; false when the base form fails or a value is out of bounds.
    bool Read(CByteStream& s) override;
    void CopyAll(const CHeaderInformationForFile& other) override;

    int GetKind() const override { return kHeaderKindGame; }
    CString GetFullPath() const override { return JoinKindFolder(m_strFileName); }
    // The rules-set file name, renewed from the rules set found under it.
    void RefreshRequiredFiles() override;
    float GetFloatValue() const override { return 0.0f; }

    // Reads the header through the installed document services: the file name
    // and Title come from the path first; valid, local and present take the result.
    bool LoadFromFile(const CString& path);
    void FillFromSettings(const CGameHeaderSettings& settings);
    // Stores the preview only when the cells hold width x height characters.
    void SetMapPreview(int width, int height, const std::string& cells);

    // Display texts
    CString GetSizeText() const;
    CString GetWrapText() const;
    CString GetPlayersText() const;  // "players/second count"

    CString GetLocalPlayerName() const { return m_strLocalPlayerName; }
    void SetPlayerName(const CString& name) { m_strLocalPlayerName = name; }

    int m_iPlayers = 0;
    int m_iSecondPlayerCount = 0;
    CString m_strMapName;           // the map the game started from
    CString m_strCarriedText;       // carried through the save form
    CString m_strScenarioName;      // the scenario the game started from
    CString m_strUnitsetFileName;   // the rules set the game uses
    int m_iHeight = 0;
    int m_iWidth = 0;
    bool m_bWrapLeftRight = false;
    bool m_bWrapTopBottom = false;
    int m_iPreviewWidth = 0;
    int m_iPreviewHeight = 0;
    std::string m_strPreviewCells;  // one character per cell, row by row
    std::vector<CString> m_names;   // filled by callers, not saved
    int m_iCurrentTurn = 0;
    int m_iLocalPlayerNumber = 0;
    CString m_strLocalPlayerName;
    CString m_strPlayerNames;       // joined with ", "
    bool m_bPBEM = false;           // a play-by-email game
    bool m_bHosted = false;         // the save holds the server's world
    bool m_bLocalPlayerOut = false;
    bool m_bWorldGameState = false;

protected:
    CString GetDisplayPrefix() const override;
    CString GetKindFolder() const override;
};

// Shared by the game, map and scenario headers.
CString MakeSizeText(int width, int height);
CString MakeWrapText(bool leftRight, bool topBottom);
// A preview read from a file fits its size: dimensions within the map bounds
// and exactly width x height cells.
bool IsPreviewConsistent(int width, int height, const std::string& cells);
