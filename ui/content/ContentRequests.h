// What every request of the content browser shares: the web server's content
// address, the application's type and key, the signed-in official account,
// and a wait on the user-interface thread that keeps the windows painting.
#pragma once

#include <string>

#include "platform/String.h"

class CBCCurl;
class CQelInternetServer;

// The account fields go only to the configured server: an address of
// another scheme gives an empty URL and nothing is sent.
// "<base>/ServerAssets/NewsAndUpdates2/<page>", or empty.
std::string GetContentPageURL(const char* page);

// Application type and key from the web server settings ("a"/"AppType",
// "k"/"AppKey").
CString GetContentAppType();
CString GetContentAppKey();

// The program version as "%d.%02d.%d" (middle number 0: "%d.%d.%d") and as
// the digits "%02d%02d%05d".
CString GetContentVersionText();
CString GetContentVersionDigits();

// The lobby client whose signed-in account the requests send (not owned).
void SetContentLobbyClient(CQelInternetServer* client);
// Empty texts while nobody is signed in with an official account.
CString GetContentAccountName();
CString GetContentAccountPassword();

// Runs the request on a worker and, until it ends, keeps the user-interface
// thread handling messages (painting included). The reply is there when it
// returns. A request with an empty URL fails at once.
void RunContentRequest(CBCCurl& request);
