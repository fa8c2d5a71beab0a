// Feeds arbitrary bytes to the server world's save reader ("Xh") of a game of
// two players on a 64 x 64-unit map and, when the load succeeds, writes each
// proxy and the world again and reads them back. Nothing may leave the buffer,
// allocate without bound or leave a failed load half-added.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "objects/GameEventKinds.h"
#include "server/NationalGameEvent.h"
#include "server/ServerToPlayerUpdate.h"
#include "server/SmallGameReplayItem.h"
#include "server/WorldDescServer.h"
#include "world/Player.h"
#include "world/WorldDescPlayerProxy.h"
#include "world/WorldBuildDesc.h"

namespace {

class ReplayFactory : public IWorldFactory {
public:
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass) override { return nullptr; }
    std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream&) override { return nullptr; }
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream& stream) override {
        auto list = std::make_unique<CSmallGameReplayItemList>();
        return list->Load(stream) ? std::move(list) : nullptr;
    }
};

CWorldBuildDesc& Settings() {
    static CWorldBuildDesc settings;
    static const bool made = [] {
        settings.SetWorldSize(64, 64);
        settings.m_iPlayerCount = 2;
        for (int number = 1; number <= 2; ++number) {
            auto player = std::make_unique<CPlayer>();
            player->m_iNumber = number;
            player->m_iKind = number == 1 ? enumLocalPlayer : enumPBEMPlayer;
            settings.AddPlayer(std::move(player));
        }
        return true;
    }();
    (void)made;
    return settings;
}

using ServerPtr = std::unique_ptr<CWorldDescServer, decltype(&CWorldDescServer::Release)>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ReplayFactory factory;
    static const bool registered = [] {
        RegisterClassIds();
        RegisterGameEventKinds();
        RegisterNationalGameEvents();
        RegisterServerToPlayerUpdateRecord();
        SetWorldFactory(&factory);
        return true;
    }();
    (void)registered;
    CByteStream in;
    in.WriteRaw(data, static_cast<int>(size));
    in.SetPosition(0);
    ServerPtr server(new CWorldDescServer(&Settings()), &CWorldDescServer::Release);
    if (!server->Deserialize(in)) {
        if (!server->GetPlayerProxies().empty() || !server->GetInteractions().empty()) __builtin_trap();
        return 0;
    }
    // Every proxy that read must write a form that reads back.
    for (const auto& proxy : server->GetPlayerProxies()) {
        CByteStream written;
        proxy->Serialize(written);
        written.SetPosition(0);
        CWorldDescPlayerProxy reread(*server, proxy->GetOwnPlayer(), false);
        if (!reread.Deserialize(written)) __builtin_trap();
    }
    CByteStream out;
    server->Serialize(out);
    out.SetPosition(0);
    ServerPtr again(new CWorldDescServer(&Settings()), &CWorldDescServer::Release);
    // What the server wrote must read again, the proxies it makes for
    // players without one included.
    if (!again->Deserialize(out)) __builtin_trap();
    return 0;
}
