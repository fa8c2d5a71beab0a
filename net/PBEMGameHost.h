// What the play-by-email client and the lobby client ask of the program that
// runs them. The game and the tray program both implement it, so the HTTP
// clients link without the game's worlds or its main dialog; tests install
// recording fakes and a clock they drive.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The world that serves one player number (player 0: the server world).
class IPBEMWorld {
public:
    virtual ~IPBEMWorld() = default;
    // The highest event id the world has executed (0: none).
    virtual int32_t GetHighestExecutedEventId() = 0;
    // How often the event has been downloaded for this world.
    virtual int GetDownloadCount(int32_t eventId) = 0;
    virtual void CountDownload(int32_t eventId) = 0;
};

class IPBEMGameHost {
public:
    virtual ~IPBEMGameHost() = default;
    // The world serving the player number, or null when the game has none.
    virtual IPBEMWorld* GetWorldForPlayer(int playerNumber) = 0;
    // The game screen is active and waits for a check's answer (9003/9004).
    virtual bool IsWaitingForCheck() = 0;
};

// The program's host (null: none; then no world is asked and nothing is posted).
IPBEMGameHost* GetPBEMGameHost();
void SetPBEMGameHost(IPBEMGameHost* host);

// Milliseconds for the web clients' timers and pauses. The real one is the
// process's millisecond clock; tests install one they drive.
class IWebClock {
public:
    virtual ~IWebClock() = default;
    virtual uint32_t Now() = 0;
    // Waits about ms milliseconds, or less once stop is set (a test clock just moves on).
    virtual void Sleep(int ms, const std::atomic<bool>& stop) = 0;
};

IWebClock& GetWebClock();
// Installs a clock (null: the real one). The caller keeps ownership.
void SetWebClock(IWebClock* clock);

// The web server the clients talk to, and the texts it checks.
struct CWebServerSettings {
    std::string m_strBaseAddress = "http://127.0.0.1:8080";  // scheme, host and port, no trailing "/"
    std::string m_strReplyToken = "QelReplyCheck-00001";     // first token of both play-by-email replies
    std::string m_strAppType = "Qel";                        // "AppType" of the lobby login
    std::string m_strAppKey = "QelPublicKey";                // "Key" of the lobby login
    std::string m_strAppVersion;                             // "AppVer" of the lobby login
    std::string m_strCreatedStamp, m_strModifiedStamp;       // "C" and "M" of the lobby login
};

// The settings in use; LoadWebServerSettings reads section "WebServer" of
// "Profile.ini" ("BaseAddress", "ReplyToken", "AppKey") over the defaults.
CWebServerSettings GetWebServerSettings();
void SetWebServerSettings(const CWebServerSettings& settings);
void LoadWebServerSettings();
