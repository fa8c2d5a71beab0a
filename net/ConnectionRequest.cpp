/*
 * Decides whether a lobby note may make this machine open a connection, and opens it.
 * CheckConnectionRequest only decides: from the note and the lobby situation it gives a verdict,
 * with an address for Connect. ActOnConnectionRequest logs that verdict and is the one place here
 * that touches the network object.
 */
#include "net/ConnectionRequest.h"

#include "core/Log.h"
#include "net/NetworkBaseObject.h"
#include "net/QelInternetRoom.h"
#include "platform/TextCodec.h"

namespace {

CString FirstField(const CString& text, wchar_t separator) {
    const int at = text.Find(separator);
    return at < 0 ? text : text.Left(at);
}

const wchar_t* VerdictText(EConnectionRequestVerdict verdict) {
    switch (verdict) {
        case EConnectionRequestVerdict::Connect: return L"connecting";
        case EConnectionRequestVerdict::NotARequest: return L"not a request";
        case EConnectionRequestVerdict::NotForThisUser: return L"for another user";
        case EConnectionRequestVerdict::NotInAGame: return L"dropped: not hosting, nor joining the sender";
        case EConnectionRequestVerdict::NotPlainAddress: return L"dropped: not a plain IPv4 address";
    }
    return L"";
}

}  // namespace

// The tests run from the note's kind to its address, and the first that fails gives the verdict.
// The address is cleared at the start, so it means something only with Connect.
EConnectionRequestVerdict CheckConnectionRequest(const CQelInternetMessage& note,
                                                 const SConnectionRequestContext& context, SystemAddress& address) {
    address = SystemAddress();
    const bool isPrivate = note.m_strKind == L"*P*RequestConnection";
    if (!isPrivate && note.m_strKind != L"RequestConnection") return EConnectionRequestVerdict::NotARequest;
    CString user, text;
    const int lineEnd = note.m_strText.Find(L'\n');
    if (lineEnd >= 0) {
        user = note.m_strText.Left(lineEnd);
        text = note.m_strText.Mid(lineEnd + 1);
    } else if (isPrivate) {
        user = context.m_strLocalUser;  // the lobby delivered it to this user alone
        text = note.m_strText;
    }
    user.Trim();
    if (user.IsEmpty() || user != context.m_strLocalUser) return EConnectionRequestVerdict::NotForThisUser;
    // Without the empty test, a machine that joins nobody would match a note whose sender name is
    // empty.
    const bool joiningSender = !context.m_strJoiningHost.IsEmpty() && context.m_strJoiningHost == note.m_strSender;
    if (!context.m_bHostingLobbyGame && !joiningSender) return EConnectionRequestVerdict::NotInAGame;
    CString host = FirstField(FirstField(text, L'\n'), L'\t');
    host.Trim();
    SystemAddress parsed;
    if (host.IsEmpty() || !parsed.SetBinaryAddress(qel::WideToAnsi(host).c_str()) || parsed.binaryAddress == 0 ||
        parsed.binaryAddress == 0xFFFFFFFFu)
        return EConnectionRequestVerdict::NotPlainAddress;
    address = parsed;
    return EConnectionRequestVerdict::Connect;
}

bool ActOnConnectionRequest(const CQelInternetMessage& note, const SConnectionRequestContext& context,
                            CNetworkBaseObject* network) {
    SystemAddress address;
    const EConnectionRequestVerdict verdict = CheckConnectionRequest(note, context, address);
    if (verdict == EConnectionRequestVerdict::NotARequest) return false;
    DebugLog(FormatString(L"ChatWindow2::ProcessQelInternetMessages() - RequestConnection.  %s should connect to %s (%s)",
                          context.m_strLocalUser, note.m_strText, VerdictText(verdict)));
    if (verdict != EConnectionRequestVerdict::Connect || !network || network->IsConnected(address)) return false;
    return network->ConnectTo(address);
}
