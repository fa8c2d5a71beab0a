// What the screens ask of the libraries above them (game setup, in-game
// windows and dialogs), as small interfaces the program installs. Until one
// is installed the dialog or panel it stands for does not open.
#pragma once

class CWorldBuildDesc;

class IGameSetupDialogs {
public:
    virtual ~IGameSetupDialogs() = default;
    // The quick-start dialog over the record; true when it ended with OK
    // (the record is then complete).
    virtual bool RunQuickStart(CWorldBuildDesc& settings) = 0;
};

void SetGameSetupDialogs(IGameSetupDialogs* dialogs);
// Null while none is installed.
IGameSetupDialogs* GetGameSetupDialogs();
