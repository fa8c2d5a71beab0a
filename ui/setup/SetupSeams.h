// What game setup asks of the content browser: the dialog that creates a
// play-by-email game on the web server. The program installs a factory;
// until then a new play-by-email game cannot be created.
#pragma once

#include <functional>
#include <memory>

#include "platform/String.h"

class CWorldBuildDesc;

class IPBEMGameUpload {
public:
    virtual ~IPBEMGameUpload() = default;
    // Creates the game from the record, modally; true only when the server
    // took it. Each human player of the record then holds its key
    // (m_strText1) and encryption text (m_strText2).
    virtual bool Run(CWorldBuildDesc& settings) = 0;
    // The typed base name with the generated suffix.
    virtual CString GetGameName() const = 0;
    // The password of the game's "-P00" seat.
    virtual CString GetHostPassword() const = 0;
    // The password of a player number 1 to 10.
    virtual CString GetPassword(int player) const = 0;
};

using PBEMGameUploadFactory = std::function<std::unique_ptr<IPBEMGameUpload>()>;
// An empty factory uninstalls.
void SetPBEMGameUploadFactory(PBEMGameUploadFactory factory);
// Null while none is installed.
std::unique_ptr<IPBEMGameUpload> MakePBEMGameUpload();
