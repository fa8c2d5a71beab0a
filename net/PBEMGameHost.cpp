/*
 * Keeps what the HTTP clients take from the program around them: the host, the clock and the web
 * server settings. Host and clock are atomic pointers that the caller installs and keeps alive.
 * The settings are copied in and out under a mutex, so callers work on their own copy.
 */
#include "net/PBEMGameHost.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/Clock.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"

namespace {

std::atomic<IPBEMGameHost*> g_pHost{nullptr};

class CRealWebClock : public IWebClock {
public:
    uint32_t Now() override { return qel::GetMillisecondClock(); }
    void Sleep(int ms, const std::atomic<bool>& stop) override {
        // Sleeps in slices of at most 20 ms so that a set stop is noticed soon: 50 ms becomes 20,
        // 20 and 10.
        for (int waited = 0; waited < ms && !stop; waited += 20) qel::SleepMs(std::min(20, ms - waited));
    }
};

CRealWebClock g_realClock;
std::atomic<IWebClock*> g_pClock{nullptr};

std::mutex g_settingsLock;
CWebServerSettings g_settings;

}  // namespace

IPBEMGameHost* GetPBEMGameHost() { return g_pHost; }
void SetPBEMGameHost(IPBEMGameHost* host) { g_pHost = host; }

IWebClock& GetWebClock() {
    IWebClock* clock = g_pClock;
    return clock ? *clock : g_realClock;
}

void SetWebClock(IWebClock* clock) { g_pClock = clock; }

CWebServerSettings GetWebServerSettings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_settings;
}

void SetWebServerSettings(const CWebServerSettings& settings) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_settings = settings;
}

void LoadWebServerSettings() {
    CWebServerSettings s = GetWebServerSettings();
    auto read = [](const wchar_t* key, std::string& value) {
        // The value in use is the fallback, so a key missing from the file changes nothing.
        CString text = qel::GetProfileString(L"WebServer", key, CString(qel::Utf8ToWide(value)));
        value = qel::WideToUtf8(text);
    };
    read(L"BaseAddress", s.m_strBaseAddress);
    read(L"ReplyToken", s.m_strReplyToken);
    read(L"AppKey", s.m_strAppKey);
    while (!s.m_strBaseAddress.empty() && s.m_strBaseAddress.back() == '/') s.m_strBaseAddress.pop_back();
    SetWebServerSettings(s);
}
