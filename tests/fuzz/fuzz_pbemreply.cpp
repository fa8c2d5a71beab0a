// Reads arbitrary bytes as the web server's check and download replies, with
// and without the reply-check token in front. Files go to a scratch folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/PBEMGameHost.h"
#include "net/PBEMMessageManager.h"
#include "platform/Paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        char folder[] = "/tmp/qel_fuzz_pbemreply_XXXXXX";
        if (mkdtemp(folder)) qel::SetUserDataFolder(CString(folder));
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string withToken = GetWebServerSettings().m_strReplyToken + " Version01 " + text;
    CPBEMMessageManager client;
    client.ParseCheckReply(text);
    client.ParseCheckReply(withToken);
    client.ParseDownloadReply(text);
    client.ParseDownloadReply(withToken);
    client.GetDownloadQueue();
    client.TakeReceivedEvents();
    // The tray program's client reads the same replies its own way.
    CPBEMMessageManager messenger;
    messenger.SetMessengerMode(true);
    messenger.ParseCheckReply(withToken);
    messenger.ParseDownloadReply(withToken);
    messenger.TakeReceivedEvents();
    return 0;
}
