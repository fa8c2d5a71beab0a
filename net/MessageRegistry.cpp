/*
 * Turns class ids and incoming bytes into message objects, and holds the process-wide hooks the
 * messaging code looks up. One table ties each class id to a maker. ReadMessage2 uses it directly
 * for message blocks, while RegisterMessageClassIds publishes the same kinds to the general object
 * reader. Records carried inside messages come from factories that their owners install
 * beforehand; until then, reading such a record gives null.
 */
#include <algorithm>
#include <array>
#include <atomic>

#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "net/MessageRecord.h"
#include "net/MessageServices.h"
#include "net/MessageSetupKinds.h"
#include "net/NetworkBaseObject.h"

namespace {
// Gives every kind a maker with the same signature, so the table can hold plain function pointers;
// T needs a default constructor.
template <class T>
std::unique_ptr<CMessage2> Make() {
    return std::make_unique<T>();
}

struct KindEntry {
    int classId;
    std::unique_ptr<CMessage2> (*make)();
};

// Every message kind with a class id, ascending.
constexpr KindEntry kKinds[] = {
    {4, &Make<CMessage_TextMessage>},
    {10, &Make<CMessage2_InternalMail>},
    {11, &Make<CMessage2_PlayerSubmittedTurn>},
    {12, &Make<CMessage2_PlayerUnSubmittedTurn>},
    {16, &Make<CMessage2_DeclareWarMessage>},
    {19, &Make<CMessage2_GenericXML>},
    {23, &Make<CMessage2_ForeignRelationsFeelings>},
    {30, &Make<CMessage2_NationalGameEvent>},
    {31, &Make<CMessage2_CreatingGameSetup>},
    {32, &Make<CMessage2_EndedGameSetup>},
    {33, &Make<CMessage2_ConnectedToGameServer>},
    {34, &Make<CMessage2_DisconnectedFromGameServer>},
    {35, &Make<CMessage2_LoadingMultiplayerGame>},
    {36, &Make<CMessage2_RequestGameSetupUsers>},
    {37, &Make<CMessage2_GameServerUsers>},
    {38, &Make<CMessage2_TransferServerNotification>},
    {39, &Make<CMessage2_TransferServer>},
    {40, &Make<CMessage2_TransferServerCompleted>},
    {41, &Make<CMessage2_PauseGameTimer>},
    {42, &Make<CMessage2_TradeAgreementResponse>},
    {45, &Make<CMessage2_RequestTradeAgreementOpinion>},
    {46, &Make<CMessage2_TradeAgreementOpinion>},
    {47, &Make<CMessage2_OpenRakNetConnection>},
    {48, &Make<CMessage2_AIPlayerReadyToSubmitTurn>},
    {49, &Make<CMessage2_AIPlayerNotReadyToSubmitTurn>},
    {50, &Make<CMessage2_RequestUnitsetP2P>},
    {51, &Make<CMessage2_SendUnitsetP2P>},
    {52, &Make<CMessage2_UserDisconnectedNotification>},
    {53, &Make<CMessage2_UserConnectionLostNotification>},
    {54, &Make<CMessage2_ReJoiningGame>},
    {55, &Make<CMessage2_PlayerToMessageTargetMatches>},
    {56, &Make<CMessage2_CreateDirectConnection>},
    {57, &Make<CMessage2_CreateDirectConnectionFailed>},
    {59, &Make<CMessage2_RequestTradeDesires>},
    {60, &Make<CMessage2_TradeDesires>},
    {62, &Make<CMessage2_PlayerTeamSuggested>},
    {63, &Make<CMessage2_PlayerTeamSuggestedResponse>},
};

constexpr int kKindCount = static_cast<int>(std::size(kKinds));
// Filled from the table by GetMessageClassIds and lent to its callers, who must not free it.
int g_ClassIds[kKindCount];

// The row is a template argument because the registered callback receives no class id: each
// instantiation is a separate function bound to one table row.
template <int Index>
std::unique_ptr<CStreamObject> CreateKind(CByteStream& stream, CWorldDesc* world) {
    std::unique_ptr<CMessage2> message = kKinds[Index].make();
    if (!message->Read(stream, world)) {
        // Marks the stream as failed too, so code that checks only the stream still sees the bad
        // message.
        stream.SetOverrun();
        return nullptr;
    }
    return message;
}

template <int... I>
void RegisterAll(std::integer_sequence<int, I...>) {
    (RegisterClassId(kKinds[I].classId, &CreateKind<I>), ...);
}

// Indexed by record kind, so Count must stay last in the enum. Entries start null, meaning no
// owner yet.
std::array<std::atomic<MessageRecordFactory>, static_cast<size_t>(EMessageRecord::Count)> g_RecordFactories{};
CMessageServices g_Services;
std::atomic<CNetworkBaseObject*> g_pNetwork{nullptr};
}  // namespace

// Scans the whole table, so a lookup does not depend on the rows' order. An id without a row, such
// as 58, gives null.
std::unique_ptr<CMessage2> CreateMessageOfClass(int classId) {
    for (const KindEntry& kind : kKinds)
        if (kind.classId == classId) return kind.make();
    return nullptr;
}

const int* GetMessageClassIds(int* count) {
    for (int i = 0; i < kKindCount; ++i) g_ClassIds[i] = kKinds[i].classId;
    if (count) *count = kKindCount;
    return g_ClassIds;
}

void RegisterMessageClassIds() { RegisterAll(std::make_integer_sequence<int, kKindCount>{}); }

// The first four bytes hold a zero byte and the class id above it: a peeked 0x400 shifted right by
// 8 gives 4, the text message. They are only peeked, so the message's own Read starts at the
// header.
std::unique_ptr<CMessage2> ReadMessage2(CByteStream& stream, CWorldDesc* world) {
    if (stream.GetRemaining() < 4 || stream.PeekByte() != 0) return nullptr;
    // Only message kinds may come out of a message block, whatever else the
    // object reader knows.
    std::unique_ptr<CMessage2> message = CreateMessageOfClass(stream.PeekInt32() >> 8);
    // Overrun is checked even after Read succeeds, so a message built from truncated data is
    // dropped.
    if (!message || !message->Read(stream, world) || stream.HasOverrun()) return nullptr;
    return message;
}

void SetMessageRecordFactory(EMessageRecord kind, MessageRecordFactory factory) {
    g_RecordFactories[static_cast<size_t>(kind)].store(factory);
}

std::unique_ptr<CMessageRecord> NewMessageRecord(EMessageRecord kind) {
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // removes the factory in between.
    MessageRecordFactory factory = g_RecordFactories[static_cast<size_t>(kind)].load();
    return factory ? factory() : nullptr;
}

std::unique_ptr<CMessageRecord> ReadMessageRecord(EMessageRecord kind, CByteStream& stream) {
    std::unique_ptr<CMessageRecord> record = NewMessageRecord(kind);
    if (!record || !record->Read(stream) || stream.HasOverrun()) return nullptr;
    return record;
}

CMessageServices& GetMessageServices() { return g_Services; }

CNetworkBaseObject* GetNetworkObject() { return g_pNetwork.load(); }
// Stores the pointer only; the previous object is not deleted, and null uninstalls it.
void SetNetworkObject(CNetworkBaseObject* network) { g_pNetwork.store(network); }
