/*
 * Loads the network settings by fetching each key as text and checking it whole before it touches
 * the settings. ReadNetworkProfile ignores the helpers' results, because a refused value has
 * already left its field unchanged.
 */
#include "net/NetworkProfile.h"

#include <cwchar>

#include "net/BCRakNetObject.h"
#include "platform/ProfileIni.h"
#include "platform/TextCodec.h"
#include "platform/raknet/RakNetTypes.h"

namespace {

const wchar_t* const kNetworkSection = L"Network";

// A whole decimal number in [low, 65535]; false for anything else.
bool ReadPort(const CString& path, const wchar_t* key, int low, unsigned short& port) {
    const CString text = qel::GetPrivateProfileString(kNetworkSection, key, CString(), path);
    if (text.IsEmpty()) return false;
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.GetString(), &end, 10);
    // A tail such as the "x" in "2350x" stops the parse early and is refused; a number too big for
    // long is clamped by wcstol and fails the range test.
    if (*end != L'\0' || value < low || value > 65535) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// A dotted IPv4 address; false for anything else.
bool ReadAddress(const CString& path, const wchar_t* key, std::string& address) {
    const std::string text =
        qel::WideToUtf8(qel::GetPrivateProfileString(kNetworkSection, key, CString(), path));
    if (text.empty()) return false;
    SystemAddress parsed;
    if (text.find(':') != std::string::npos || !parsed.SetBinaryAddress(text.c_str())) return false;
    address = text;
    return true;
}

}  // namespace

void ReadNetworkProfile(BCRakNetSettings& settings, const CString& path) {
    ReadPort(path, L"GamePort", 0, settings.gamePort);
    ReadAddress(path, L"BindAddress", settings.bindAddress);
    ReadAddress(path, L"DiscoveryHost", settings.discoveryHost);
    ReadPort(path, L"DiscoveryPort", 0, settings.discoveryPort);
    // Unlike the other two ports, 0 is refused here.
    ReadPort(path, L"FacilitatorPort", 1, settings.facilitatorPort);
}
