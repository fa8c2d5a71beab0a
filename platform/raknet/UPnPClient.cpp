/*
 * Finds a router by a UDP search, reads the XML description it points to, and posts a SOAP request
 * to the control URL found there. Discover runs GetDescription and ParseDescription itself for an
 * answer it accepts, and they leave m_serviceType, m_controlUrl and m_baseUrl for AddPortMapping,
 * which must therefore come after them. A caller that already has the description URL can set it
 * and call those two directly. Init has to come first, because its timeout bounds both the search
 * and the TCP connects. Each HTTP exchange opens its own connection in m_tcp, and failures go
 * through Fail, which records the state and the message.
 */
#include "platform/raknet/UPnPClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/raknet/GetTime.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/XmlNode.h"

namespace {

// Size of one read, for UDP and TCP alike. It exceeds the largest IPv4 UDP payload, so a datagram
// is never cut short.
constexpr size_t kDatagramBytes = 102400;

// Takes dotted IPv4 text only: inet_pton does no name lookup, so a host name or an empty string
// gives false. Both the search and the TCP connects go through here, which means the URLs a router
// hands out must carry numeric hosts.
bool ToAddress(const std::string& host, int port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

// The format must hold one %s and then one %li, matching the argument types. Text beyond 511
// characters is cut.
std::string Format(const char* format, const std::string& a, long b) {
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, a.c_str(), b);
    return buffer;
}

// Content-Length of a complete header block, or -1.
long ContentLength(const std::string& answer, size_t headerEnd) {
    // Only the part before the blank line is scanned, so a body that happens to contain the same
    // words cannot match. The status line has no colon and is skipped.
    std::istringstream lines(answer.substr(0, headerEnd));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // HTTP header names are case-insensitive, hence the lowering before the comparison. strtol
        // then skips the space after the colon and stops at the trailing carriage return.
        for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (name == "content-length") return std::strtol(line.c_str() + colon + 1, nullptr, 10);
    }
    return -1;
}

}  // namespace

// Reads the kernel's routing table and returns the gateway of the first route whose destination is
// all zeros, which is the default route. If the file cannot be opened both getline calls fail and
// the result is "".
std::string DefaultGatewayAddress() {
    std::ifstream route("/proc/net/route");
    std::string line;
    std::getline(route, line);  // headings
    while (std::getline(route, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        if (!(fields >> iface >> destination >> gateway) || destination != "00000000") continue;
        in_addr a;
        // The kernel prints the address word as hex in host order while its bytes are in network
        // order, so the parsed number goes into s_addr unchanged. An htonl here would reverse the
        // address.
        a.s_addr = static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        char text[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &a, text, sizeof(text))) return text;
    }
    return "";
}

// The gateway is looked up once, here. If there is none the address stays empty, and Discover then
// accepts no answer.
UPnPClient::UPnPClient(UPnPSettings settings) : m_settings(std::move(settings)) {
    if (m_settings.routerAddress.empty()) m_settings.routerAddress = DefaultGatewayAddress();
}

UPnPClient::~UPnPClient() {
    CloseTcp();
    CloseUdp();
}

// Without this call m_timeoutMs is 0, so Discover's listening loop ends before its first read and
// ConnectTCP makes a single attempt without waiting.
bool UPnPClient::Init(int timeoutMs, int interval) {
    m_timeoutMs = timeoutMs;
    m_interval = interval;
    m_status = Initial;
    return true;
}

// Returns false so that callers can write "return Fail(...)". The message stays after a later
// success, so GetLastError means something only after a call that failed.
bool UPnPClient::Fail(std::string error) {
    m_status = Failed;
    m_lastError = std::move(error);
    return false;
}

// Resetting to -1 makes repeated calls do nothing and keeps a descriptor number that the system
// has since reused from being closed by mistake.
void UPnPClient::CloseTcp() {
    if (m_tcp >= 0) ::close(m_tcp);
    m_tcp = -1;
}

void UPnPClient::CloseUdp() {
    if (m_udp >= 0) ::close(m_udp);
    m_udp = -1;
}

bool UPnPClient::Discover() {
    static const char kSearch[] =
        "M-SEARCH * HTTP/1.1\r\nST:UPnP:rootdevice\r\nMX: 3\r\nMan:\"ssdp:discover\"\r\nHOST: 239.255.255.250:1900\r\n\r\n";
    CloseUdp();
    sockaddr_in target;
    in_addr router;
    // An address that does not parse leaves routerKnown false, and then every answer below is
    // dropped until the time runs out.
    const bool routerKnown = inet_pton(AF_INET, m_settings.routerAddress.c_str(), &router) == 1;
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_udp >= 0 && ToAddress(m_settings.ssdpAddress, m_settings.ssdpPort, target)) {
        const int on = 1;
        // The socket refuses to send to a broadcast address without this option, which matters
        // when ssdpAddress is set to one.
        setsockopt(m_udp, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        // The size less one leaves out the string's terminating zero, which is no part of the
        // request.
        sendto(m_udp, kSearch, sizeof(kSearch) - 1, 0, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        std::string answer(kDatagramBytes, '\0');
        const RakNetTime end = RakNet::GetTime() + RakNetTime(m_timeoutMs);
        while (RakNet::GetTime() < end) {
            sockaddr_in from;
            socklen_t fromLength = sizeof(from);
            // The read does not block, so the loop can keep checking its deadline. Nothing waiting
            // and a read error are treated the same: sleep 50 ms and try again.
            const ssize_t n = recvfrom(m_udp, answer.data(), answer.size(), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0) {
                RakSleep(50);
                continue;
            }
            // Anyone on the network may answer; only the router's word counts.
            if (!routerKnown || from.sin_addr.s_addr != router.s_addr) continue;
            // The buffer is reused between answers, so only the n bytes just received are looked
            // at; the rest may belong to an earlier datagram.
            const std::string text = answer.substr(0, size_t(n));
            const size_t url = text.find("http://");
            if (text.find("200 OK") == std::string::npos || url == std::string::npos) continue;
            const size_t cr = text.find('\r', url);
            m_descriptionUrl = text.substr(url, cr == std::string::npos ? std::string::npos : cr - url);
            // A failure in either step sets the Failed state but does not end the search: the loop
            // listens for another answer while time remains. Success overwrites that state, and
            // also the ControlUrlFound that ParseDescription has just set.
            if (GetDescription() && ParseDescription()) {
                CloseUdp();
                m_status = Discovered;
                return true;
            }
            RakSleep(50);
        }
    }
    CloseUdp();
    return Fail("Fail to find an UPNP NAT.\n");
}

bool UPnPClient::ParseURL(const std::string& url, std::string& host, int& port, std::string& path) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const size_t hostStart = scheme + 3;
    const size_t slash = url.find('/', hostStart);
    const size_t colon = url.find(':', hostStart);
    if (slash == std::string::npos) return false;
    if (colon != std::string::npos && colon < slash) {
        host = url.substr(hostStart, colon - hostStart);
        const std::string digits = url.substr(colon + 1, slash - colon - 1);
        // Checking for one to five digits first keeps std::stoi from throwing on empty,
        // non-numeric or huge text. Five digits can still reach 99999, hence the range check after
        // it.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
        port = std::stoi(digits);
        if (port > 65535) return false;
    } else {
        host = url.substr(hostStart, slash - hostStart);
        port = 80;
    }
    path = url.substr(slash);  // starts with the slash, so never empty
    return !host.empty();
}

// Tries again every 50 ms until m_timeoutMs has passed, and makes at least one attempt when the
// address is valid. On true m_tcp is an open non-blocking socket, which is why SendAll and
// ReceiveAll poll; the caller closes it.
bool UPnPClient::ConnectTCP(const std::string& host, int port) {
    CloseTcp();
    sockaddr_in address;
    const bool valid = ToAddress(host, port, address);
    const RakNetTime end = RakNet::GetTime() + RakNetTime(m_timeoutMs);
    while (valid) {
        m_tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_tcp < 0) break;
        int result = ::connect(m_tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        if (result != 0 && errno == EINPROGRESS) {
            const RakNetTime now = RakNet::GetTime();
            pollfd p{m_tcp, POLLOUT, 0};
            // With the deadline past, the wait is 0 rather than a negative number, which poll
            // would take as waiting without limit.
            if (::poll(&p, 1, now < end ? int(end - now) : 0) == 1) {
                int error = 0;
                socklen_t length = sizeof(error);
                // poll also reports a socket writable when its connect has failed, so the outcome
                // has to be read from SO_ERROR.
                getsockopt(m_tcp, SOL_SOCKET, SO_ERROR, &error, &length);
                result = error == 0 ? 0 : -1;
            }
        }
        if (result == 0) {
            m_status = TcpConnected;
            return true;
        }
        // Each attempt uses a new socket, since one whose connect failed cannot be relied on for
        // another.
        CloseTcp();
        RakSleep(50);
        if (RakNet::GetTime() >= end) break;
    }
    return Fail(Format("Fail to connect to %s:%li (using TCP)\n", host, port));
}

bool UPnPClient::SendAll(const std::string& data) {
    size_t sent = 0;
    const RakNetTime end = RakNet::GetTime() + RakNetTime(m_settings.receiveDeadlineMs);
    while (sent < data.size()) {
        // One send may take only part of the data, so the loop resumes at the sent offset.
        // MSG_NOSIGNAL turns a connection closed by the router into an error return instead of a
        // SIGPIPE that would end the process.
        const ssize_t n = ::send(m_tcp, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const RakNetTime now = RakNet::GetTime();
        if (now >= end) return false;
        pollfd p{m_tcp, POLLOUT, 0};
        ::poll(&p, 1, int(end - now));
    }
    return true;
}

bool UPnPClient::ReceiveAll(std::string& out) {
    out.clear();
    std::string piece(kDatagramBytes, '\0');
    const RakNetTime end = RakNet::GetTime() + RakNetTime(m_settings.receiveDeadlineMs);
    for (;;) {
        const size_t headerEnd = out.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            const long length = ContentLength(out, headerEnd);
            // The 4 is the length of the blank-line mark. With headerEnd at 100 and a
            // Content-Length of 50, the answer is complete once 154 bytes are in. Without a length
            // the loop goes on until the other side closes.
            if (length >= 0 && out.size() - headerEnd - 4 >= size_t(length)) return true;
        }
        const RakNetTime now = RakNet::GetTime();
        if (now >= end) return false;
        pollfd p{m_tcp, POLLIN, 0};
        // A poll that times out or is interrupted goes back to the deadline test above, which
        // decides whether to give up.
        if (::poll(&p, 1, int(end - now)) <= 0) continue;
        const ssize_t n = ::recv(m_tcp, piece.data(), piece.size(), 0);
        // A close by the other side ends the answer whatever has arrived, even nothing; judging
        // the content is left to the callers.
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return false;
        }
        out.append(piece.data(), size_t(n));
        // Tested after the append, so the string can pass the limit by at most one read before the
        // answer is refused.
        if (out.size() > m_settings.maxAnswerBytes) return false;
    }
}

bool UPnPClient::GetDescription() {
    std::string host, path;
    int port = 0;
    if (!ParseURL(m_descriptionUrl, host, port, path)) return Fail("Failed to parseURl: " + m_descriptionUrl + "\n");
    if (!ConnectTCP(host, port)) return false;
    char request[1024];
    std::snprintf(request, sizeof(request), "GET %s HTTP/1.1\r\nHost: %s:%d\r\nConnection: close\r\n\r\n", path.c_str(),
                  host.c_str(), port);
    const bool received = SendAll(request) && ReceiveAll(m_description);
    CloseTcp();
    if (!received) return Fail(Format("Fail to read the device description from %s:%li\n", host, port));
    return true;
}

bool UPnPClient::ParseDescription() {
    const XmlNode root = XmlNode::ParseString(m_description, "root");
    if (root.IsEmpty())
        return Fail("The device descripe XML file is not a valid XML file. Cann't find root element.\n");

    if (auto base = root.GetChild("URLBase").GetText()) {
        m_baseUrl = *base;
    } else {
        const size_t slash = m_descriptionUrl.size() > 7 ? m_descriptionUrl.find('/', 7) : std::string::npos;
        if (slash == std::string::npos)
            return Fail("Fail to get base_URL from XMLNode \"URLBase\" or describe_url.\n");
        m_baseUrl = m_descriptionUrl.substr(0, slash);
    }

    struct Level {
        const char* type;
        const char* noDevice;
        const char* noList;
    };
    static const Level kLevels[] = {
        {"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
         "Fail to find device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n",
         " Fail to find deviceList of device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n"},
        {"urn:schemas-upnp-org:device:WANDevice:1", "Fail to find device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n",
         " Fail to find deviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n"},
        {"urn:schemas-upnp-org:device:WANConnectionDevice:1",
         "Fail to find device \"urn:schemas-upnp-org:device:WANConnectionDevice:1\"\n", nullptr},
    };
    // Walks down three nested device types. At each level the first device with the exact type is
    // taken, and its deviceList becomes the scope for the next level. The last entry has no noList
    // text, which ends the walk with device at the WAN connection device.
    XmlNode scope = root, device;
    for (const Level& level : kLevels) {
        device = XmlNode();
        for (int i = 0;; ++i) {
            const XmlNode candidate = scope.GetChild("device", i);
            if (candidate.IsEmpty()) break;
            // Comparing optionals lets a device without a deviceType simply fail to match.
            if (candidate.GetChild("deviceType").GetText() == std::optional<std::string>(level.type)) {
                device = candidate;
                break;
            }
        }
        if (device.IsEmpty()) return Fail(level.noDevice);
        if (!level.noList) break;
        scope = device.GetChild("deviceList");
        if (scope.IsEmpty()) return Fail(level.noList);
    }

    const XmlNode services = device.GetChild("serviceList");
    if (services.IsEmpty())
        return Fail(" Fail to find serviceList of device \"urn:schemas-upnp-org:device:WANDevice:1 \"\n");
    // The first IP or PPP connection service in document order wins. Its type is kept because the
    // SOAP request must name the same service that the control URL belongs to.
    for (int i = 0;; ++i) {
        const XmlNode service = services.GetChild("service", i);
        if (service.IsEmpty()) break;
        const auto type = service.GetChild("serviceType").GetText();
        if (!type || (*type != "urn:schemas-upnp-org:service:WANIPConnection:1" &&
                      *type != "urn:schemas-upnp-org:service:WANPPPConnection:1"))
            continue;
        m_serviceType = *type;
        m_controlUrl = service.GetChild("controlURL").GetText().value_or("");
        if (m_controlUrl.find("http://") == std::string::npos && m_controlUrl.find("HTTP://") == std::string::npos)
            m_controlUrl = m_baseUrl + m_controlUrl;
        CloseTcp();
        m_status = ControlUrlFound;
        return true;
    }
    return Fail("can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n");
}

bool UPnPClient::AddPortMapping(const std::string& description, const std::string& internalClient,
                                unsigned externalPort, unsigned internalPort, const std::string& protocol) {
    std::string host, path;
    int port = 0;
    // Before a successful ParseDescription m_controlUrl is empty, so the call fails here without
    // opening a connection.
    if (!ParseURL(m_controlUrl, host, port, path)) return Fail("Fail to parseURl: " + m_descriptionUrl + "\n");
    if (!ConnectTCP(host, port)) return false;

    char arguments[2048];
    std::snprintf(arguments, sizeof(arguments),
                  "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>%u</NewExternalPort>\r\n"
                  "<NewProtocol>%s</NewProtocol>\r\n<NewInternalPort>%u</NewInternalPort>\r\n"
                  "<NewInternalClient>%s</NewInternalClient>\r\n<NewEnabled>1</NewEnabled>\r\n"
                  "<NewPortMappingDescription>%s</NewPortMappingDescription>\r\n"
                  "<NewLeaseDuration>0</NewLeaseDuration>\r\n",
                  externalPort, protocol.c_str(), internalPort, internalClient.c_str(), description.c_str());
    // The body is built before the header because the header states its exact byte count.
    // m_serviceType appears in both, as the namespace here and in SOAPACTION below, and the two
    // must agree.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
        "<s:Body>\r\n"
        "<u:AddPortMapping xmlns:u=\"" + m_serviceType + "\">\r\n" + arguments +
        "</u:AddPortMapping>\r\n"
        "</s:Body>\r\n"
        "</s:Envelope>\r\n";
    char header[1024];
    std::snprintf(header, sizeof(header),
                  "POST %s HTTP/1.1\r\nHOST: %s:%u\r\nSOAPACTION:\"%s#%s\"\r\n"
                  "CONTENT-TYPE: text/xml ; charset=\"utf-8\"\r\nConnection: close\r\nContent-Length: %d \r\n\r\n",
                  path.c_str(), host.c_str(), unsigned(port), m_serviceType.c_str(), "AddPortMapping", int(body.size()));
    std::string answer;
    const bool received = SendAll(header + body) && ReceiveAll(answer);
    CloseTcp();
    if (received && answer.find("200 OK") != std::string::npos) {
        m_status = PortMapped;
        return true;
    }
    Fail("Fail to add port mapping (" + description + "/" + protocol + ")\n");
    // Prints the router's reply for diagnosis; it is empty when the request could not be sent or
    // nothing came back.
    std::printf("%s\n", answer.c_str());
    return false;
}

bool OpenUPnP(const NatPunchthroughClient& nat, const UPnPSettings& settings) {
    std::printf("Opening UPNP...\n");
    UPnPClient client(settings);
    // The 250 ms bounds the listening time and, separately, each TCP connect. The client's
    // destructor closes its sockets on every return, while the mapping itself stays in the router.
    client.Init(250, 0);
    if (!client.Discover()) {
        std::printf("discovery error is %s\n", client.GetLastError().c_str());
        return false;
    }
    if (!client.AddPortMapping("Description", nat.GetUPNPInternalAddress().ToString(false), nat.GetUPNPExternalPort(),
                               nat.GetUPNPInternalPort(), "UDP")) {
        std::printf("add_port_mapping error is %s\n", client.GetLastError().c_str());
        return false;
    }
    return true;
}
