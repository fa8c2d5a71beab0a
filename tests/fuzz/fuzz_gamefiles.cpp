// Feeds arbitrary bytes, as a file, to the game-file readers of the game in
// progress: the saved-game and play-by-email header readers, the map and
// scenario header readers, the map and scenario loaders (into a server world
// without its thread) and both game loads. The first byte picks the reader
// and the kind's magic number put in front, so the fuzzer starts past it.
// Nothing may leave the buffer, hang or report a bad file as loaded garbage.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "ai/AIPlayerFakes.h"
#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/support/ProcessFolder.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"

namespace {

struct Game {
    Game() : ai(10), state(ai, ui) {
        const CString wide(qel::Utf8ToWide(folder.path.string() + "/"));
        qel::SetUserDataFolder(wide);
        SetSavedGamesFolder(wide);
        SetUnitsetsFolder(wide);
        SetMapsAndScenariosFolder(wide);
        services.Install();
        path = wide + L"input.game";
    }
    qel::test::FakeAIGame ai;
    ICommonStateUI ui;
    CCommonStateServices services;
    CCommonState state;
    qel::test::SProcessFolder folder{"qel-fuzz-gamefiles-"};
    CString path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Game game;
    if (size < 1) return 0;
    static const int32_t kMagic[] = {0x1DBA0F68, 0x43697E74, 0x37B8AEFA, 0x11779F2C};
    const int choice = data[0] % 8;
    CByteStream file;
    file.WriteInt32(kMagic[choice % 4]);
    file.WriteRaw(data + 1, static_cast<int>(size - 1));
    if (!file.SaveToFile(game.path)) return 0;

    CCommonState& s = game.state;
    CWorldBuildDesc settings;
    switch (choice) {
        case 0: {
            CHeaderInformationForGame header;
            s.ReadHostGameHeader(game.path, &header, &settings);
            s.LoadGame(L"input.game", false, nullptr);
            break;
        }
        case 1: {
            CHeaderInformationForGame header;
            s.ReadGameFileHeader(game.path, header);
            s.LoadGame_Client(L"input", nullptr);
            break;
        }
        case 2:
        case 3: {
            CHeaderInformationForMap mapHeader;
            CHeaderInformationForScenario scenarioHeader;
            if (choice == 2)
                s.ReadMapHeader(game.path, &mapHeader, &settings);
            else
                s.ReadScenarioHeader(game.path, &scenarioHeader, &settings);
            s.Clear();
            auto record = std::make_unique<CWorldBuildDesc>();
            record->SetWorldSize(200, 200);
            s.SetWorldBuildDesc(std::move(record));
            s.CreateServerWorld(false);
            if (choice == 2)
                s.LoadMap(game.path, nullptr);
            else
                s.LoadScenario(game.path, L"", L"", nullptr);
            break;
        }
        default: {
            CHeaderInformationForGame header;
            s.ReadGameFileHeader(game.path, header);
            break;
        }
    }
    s.Clear();
    return 0;
}
