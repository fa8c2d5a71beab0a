// What a chat line says, by its kind: the texts the chat panel draws.
#pragma once

#include "platform/String.h"

// The whole text of a line (a kind 20 line with its prefix); empty for the
// separator and for kinds without text.
CString ChatLineText(int kind, const CString& user, const CString& recipient, const CString& text);
// A chat message's prefix: the sender, "-> " and the recipient, three blanks.
CString ChatMessagePrefix(const CString& user, const CString& recipient);
