// CQelMessengerApp: the tray program's start: the game's per-user folders,
// the text table, then the main window run modally for the program's life.
// The messenger reads no command line (the game starts it with its own).
#pragma once

class CPBEMMessageManager;

class CQelMessengerApp {
public:
    // Runs the whole program; returns the process's exit code.
    int Run();
};

// The play-by-email client of the messenger (one per process).
CPBEMMessageManager& GetMessengerPBEMClient();
