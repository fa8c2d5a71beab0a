// Feeds arbitrary bytes to the readers of diplomacy records: the list of
// player interactions, the trade agreement ("YL"), the in-game mail, the
// trade offer and the mail a peer hands the server (both of its forms). The
// first byte picks the reader. Nothing may leave the
// buffer, allocate without bound or hang; what reads cleanly is written again.
#include <cstddef>
#include <cstdint>

#include "core/ByteStream.h"
#include "server/GameEventsMail.h"
#include "server/InternalMail.h"
#include "server/PlayerInteraction.h"
#include "server/TradeAgreement.h"

namespace {

template <class TEvent>
void ReadEventAndWrite(CByteStream& in) {
    CGameEventRef event = MakeGameEvent<TEvent>();
    event->Read(in);
    if (in.HasOverrun()) return;
    CByteStream out;
    event->Write(out);
    CGameEventRef copy = static_cast<TEvent&>(*event).Clone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CByteStream in;
    in.WriteRaw(data + 1, static_cast<int>(size - 1));
    in.SetPosition(0);
    switch (data[0] % 5) {
        case 0: {
            CPlayerInteractionList list;
            if (!ReadPlayerInteractions(in, list)) break;
            CByteStream out;
            WritePlayerInteractions(out, list);
            break;
        }
        case 1: {
            CTradeAgreement agreement;
            agreement.Read(in);
            if (in.HasOverrun()) break;
            CByteStream out;
            agreement.Write(out);
            break;
        }
        case 2:
            ReadEventAndWrite<CGameEvent_IMail>(in);
            break;
        case 3: {
            CInternalMail mail;
            if (!mail.Read(in) || in.HasOverrun()) break;
            CByteStream out;
            mail.Write(out);
            std::unique_ptr<CMessageRecord> copy = mail.Duplicate();
            break;
        }
        default:
            ReadEventAndWrite<CGameEvent_TradeAgreement>(in);
            break;
    }
    return 0;
}
