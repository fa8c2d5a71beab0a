/*
 * Turns a chat line's kind and its three strings into the sentence to display, holding no state of
 * its own. ChatLineText picks the language text by kind and fills in the user and, for some kinds,
 * the text. Kind 20, a typed message, is put together from ChatMessagePrefix, which the chat
 * window also calls to find where its arrow icon goes.
 */
#include "ui/lobby/ChatLines.h"

#include "core/BCString.h"
#include "core/LanguageTable.h"

// "Ann" to "Bob" gives "Ann -> Bob" and four blanks: one closes the recipient, three end the
// prefix. Without a recipient it is "Ann" and four blanks; with both empty, just the three.
CString ChatMessagePrefix(const CString& user, const CString& recipient) {
    CString prefix;
    if (!user.IsEmpty()) prefix = user + L" ";
    if (!recipient.IsEmpty()) prefix += L"-> " + recipient + L" ";
    return prefix + L"   ";
}

namespace {

// The language text is itself the format string, so a translation must keep its single %s.
CString WithUser(int id, const wchar_t* english, const CString& user) {
    return FormatString(GetLanguageText(id, english).GetString(), user);
}

// Here a translation needs two %s, with the user first and the text second, since the arguments
// are filled in by position.
CString WithUserAndText(int id, const wchar_t* english, const CString& user, const CString& text) {
    return FormatString(GetLanguageText(id, english).GetString(), user, text);
}

}  // namespace

CString ChatLineText(int kind, const CString& user, const CString& recipient, const CString& text) {
    switch (kind) {
        case 1: return WithUser(395, L"%s accepted the game settings.", user);
        case 2: return WithUser(396, L"%s withdrew game settings acceptance.", user);
        case 4:
        // These kinds bring their finished sentence along in the text.
        case 25: return text;
        // A note names who left it.
        case 5: return user.IsEmpty() ? text : FormatString(L"Note from %s: %s", user.GetString(), text.GetString());
        case 6: return GetLanguageText(398, L"Failed to connect to the facilitator server.");
        case 7: return GetLanguageText(397, L"Connected to the facilitator server.");
        case 8: return WithUser(399, L"Connecting to game setup (%s)", user);
        case 9: return WithUser(400, L"Failed to connect (%s)", user);
        case 10: return WithUserAndText(402, L"%s connected to server, and entered room (%s).", user, text);
        case 11: return GetLanguageText(401, L"You have connected to the server.");
        case 14: return GetLanguageText(405, L"Voicechat initialized");
        // Kinds 15 and 17 have a second sentence with brackets, so that an empty text does not
        // leave "()" behind.
        case 15:
            return text.IsEmpty() ? WithUser(406, L"%s has entered the room.", user)
                                  : WithUserAndText(407, L"%s has entered the room (%s).", user, text);
        case 17:
            return text.IsEmpty() ? WithUser(408, L"%s has left the room.", user)
                                  : WithUserAndText(409, L"%s has left the room (%s).", user, text);
        case 18: return WithUser(410, L"%s disconnected from server.", user);
        case 19: return WithUser(411, L"%s connection lost (timed-out).", user);
        case 20: return ChatMessagePrefix(user, recipient) + text;
        case 21: return WithUser(412, L"%s is starting a game.", user);
        // The text is a small tagged record. "<St>1</St><FPrefix>Duel</FPrefix>" with user "Ann"
        // becomes "Ann is loading a game [Duel]..."; status 2 picks the running-game sentence, and
        // any other status gives an empty line.
        case 22: {
            const CString status = CBCString::TextBetween(text, L"<St>", L"</St>");
            const CString game = CBCString::TextBetween(text, L"<FPrefix>", L"</FPrefix>");
            if (status == L"1")
                return WithUserAndText(413,
                                       L"%s is loading a game [%s]. You are a player in this game. Click here to "
                                       L"enter the game-setup.",
                                       user, game);
            if (status == L"2")
                return WithUserAndText(414,
                                       L"%s is running a game [%s]. You are a player in this game. Click here to "
                                       L"re-enter the game.",
                                       user, game);
            return CString();
        }
        case 23: return WithUser(415, L"%s cancelled the game setup", user);
        default: return CString();
    }
}
