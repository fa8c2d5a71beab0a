/*
 * Builds the address and the version and account texts that content requests send, and runs such
 * requests without freezing the windows. The account comes from a lobby client set from outside;
 * while there is none, the account texts are empty and signing in fails. For requests that end on
 * a worker thread, a relay counts those still running and passes each end on to a window under a
 * lock.
 */
#include "ui/content/ContentRequests.h"

#include <cstdio>

#include "core/Version.h"
#include "net/BCCurl.h"
#include "net/PBEMGameHost.h"
#include "net/QelInternetServer.h"
#include "platform/Clock.h"
#include "platform/TextCodec.h"
#include "platform/gui/WindowSystem.h"

namespace {

CQelInternetServer* g_pContentLobbyClient = nullptr;

}  // namespace

std::string GetContentPageURL(const char* page) {
    std::string base = GetWebServerSettings().m_strBaseAddress;
    // Searching backwards from position 0 can only match at the start, so this tests the prefix,
    // and is case-sensitive.
    if (base.rfind("http://", 0) != 0 && base.rfind("https://", 0) != 0) return std::string();
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Trailing slashes were removed above, so the joined address has exactly one slash at this
    // point.
    return base + "/ServerAssets/NewsAndUpdates2/" + page;
}

CString GetContentAppType() { return CString(qel::Utf8ToWide(GetWebServerSettings().m_strAppType)); }
CString GetContentAppKey() { return CString(qel::Utf8ToWide(GetWebServerSettings().m_strAppKey)); }

CString GetContentVersionText() {
    char text[48];
    // Version 4, 2, 15 gives "4.02.15", while 4, 0, 15 gives "4.0.15".
    if (kVersionMinor != 0) std::snprintf(text, sizeof text, "%d.%02d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
    else std::snprintf(text, sizeof text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionBuild);
    return CString(qel::Utf8ToWide(text));
}

CString GetContentVersionDigits() {
    char text[48];
    // Zero padding keeps the parts in fixed places: 4, 2, 15 gives "040200015".
    std::snprintf(text, sizeof text, "%02d%02d%05d", kVersionMajor, kVersionMinor, kVersionBuild);
    return CString(qel::Utf8ToWide(text));
}

void SetContentLobbyClient(CQelInternetServer* client) { g_pContentLobbyClient = client; }

CString GetContentAccountName() {
    return g_pContentLobbyClient ? g_pContentLobbyClient->GetAccountName() : CString();
}

CString GetContentAccountPassword() {
    return g_pContentLobbyClient ? g_pContentLobbyClient->GetAccountPassword() : CString();
}

bool SignInContentAccount(const CString& name, const CString& password, CString& errorText) {
    // Emptied first so that old text cannot pass for a server answer when there is no client.
    errorText.Empty();
    return g_pContentLobbyClient && g_pContentLobbyClient->UserLogin(2, name, password, 1, false, errorText);
}

void RunContentRequest(CBCCurl& request) {
    if (request.m_strURL.empty() || !request.StartAsync()) {
        request.Perform();  // fails at once for an empty URL, and sets the outcome
        return;
    }
    while (request.IsBusy()) {
        qel::gui::PumpUntilIdle();
        // Asked again because the request may have ended during the pumping, and then no sleep is
        // needed. Handlers run inside this loop, so the caller's window can receive commands
        // before the call returns.
        if (request.IsBusy()) qel::SleepMs(5);
    }
}

void CContentReplyRelay::Starting() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted before the start, as a quick request could otherwise report its end before it was
    // counted.
    ++m_nRunning;
}

void CContentReplyRelay::StartFailed() {
    std::lock_guard<std::mutex> guard(m_lock);
    --m_nRunning;
}

void CContentReplyRelay::Release(int waitMs) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The observer call tests and posts under the same lock, so once this block ends no post
        // to the window can be under way.
        m_pTarget = nullptr;
    }
    for (int waited = 0;; waited += 2) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_nRunning == 0) break;
            // Still running: its last call deletes the relay.
            if (waited >= waitMs) return;
        }
        qel::SleepMs(2);
    }
    delete this;
}

void CContentReplyRelay::OnRequestFinished(CBCCurl*) {
    bool last = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Posting does not wait for the window's thread, which may itself be waiting for this
        // lock.
        if (m_pTarget && m_pTarget->m_hWnd) ::PostMessage(m_pTarget->m_hWnd, WM_COMMAND, 8824, 0);
        --m_nRunning;
        last = !m_pTarget && m_nRunning == 0;
    }
    if (last) delete this;
}
