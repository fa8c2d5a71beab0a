// What every request of the content browser shares: the web server's content
// address, the application's type and key, the signed-in official account,
// and a wait on the user-interface thread that keeps the windows painting.
#pragma once

#include <mutex>
#include <string>

#include "net/BCCurl.h"
#include "platform/String.h"
#include "platform/gui/Wnd.h"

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
// Signs in to the lobby server with an official account; on success the
// lobby client holds it. False with the server's error text (empty when no
// answer came, or there is no lobby client).
bool SignInContentAccount(const CString& name, const CString& password, CString& errorText);

// Runs the request on a worker and, until it ends, keeps the user-interface
// thread handling messages (painting included). The reply is there when it
// returns. A request with an empty URL fails at once.
void RunContentRequest(CBCCurl& request);

// The observer of a tab's worker-thread request. The request's thread calls
// its observer after the transfer has ended, so a tab that goes while it runs
// must not be that observer: the relay outlives the tab until the last call
// has come, and turns each end into WM_COMMAND 8824 posted to the tab while
// the tab is there.
class CContentReplyRelay : public CBCCurlObserver {
public:
    static CContentReplyRelay* Create(CWnd* target) { return new CContentReplyRelay(target); }
    // Before StartAsync, and after a start that failed.
    void Starting();
    void StartFailed();
    // The owner goes: no more posts; the relay waits up to waitMs for the
    // last call of a finished transfer, then deletes itself (or lets that call do it).
    void Release(int waitMs = 2000);

    void OnDataReceived(CBCCurl*) override {}
    void OnRequestFinished(CBCCurl* request) override;

private:
    explicit CContentReplyRelay(CWnd* target) : m_pTarget(target) {}
    std::mutex m_lock;
    CWnd* m_pTarget;    // null once the owner went
    int m_nRunning = 0;  // requests whose end is still to come
};
