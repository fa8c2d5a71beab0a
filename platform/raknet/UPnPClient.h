// Asks the local router, over the UPnP Internet gateway protocol, to forward a
// port to this machine: an SSDP search, a fetch of the router's description,
// a search there for the WAN connection service and a SOAP AddPortMapping call.
// Every wait has a deadline; only answers from the router's address count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class NatPunchthroughClient;

struct UPnPSettings {
    std::string ssdpAddress = "239.255.255.250";
    uint16_t ssdpPort = 1900;
    // Only SSDP answers from this address count; empty takes the default gateway.
    std::string routerAddress;
    // Longest wait for a whole description or SOAP answer.
    int receiveDeadlineMs = 3000;
    size_t maxAnswerBytes = 256 * 1024;
};

class UPnPClient {
public:
    enum Status { Initial = 0, Discovered = 1, TcpConnected = 2, ControlUrlFound = 4, PortMapped = 5, Failed = 8 };

    explicit UPnPClient(UPnPSettings settings = {});
    ~UPnPClient();
    UPnPClient(const UPnPClient&) = delete;
    UPnPClient& operator=(const UPnPClient&) = delete;

    bool Init(int timeoutMs, int interval);
    bool Discover();
    bool GetDescription();
    bool ParseDescription();
    bool AddPortMapping(const std::string& description, const std::string& internalClient, unsigned externalPort,
                        unsigned internalPort, const std::string& protocol);
    bool ConnectTCP(const std::string& host, int port);
    static bool ParseURL(const std::string& url, std::string& host, int& port, std::string& path);

    int GetStatus() const { return m_status; }
    const std::string& GetLastError() const { return m_lastError; }
    const std::string& GetServiceType() const { return m_serviceType; }
    const std::string& GetControlURL() const { return m_controlUrl; }
    const std::string& GetBaseURL() const { return m_baseUrl; }
    const std::string& GetDescriptionURL() const { return m_descriptionUrl; }
    // For a router whose description URL is known without a search.
    void SetDescriptionURL(std::string url) { m_descriptionUrl = std::move(url); }

private:
    bool Fail(std::string error);
    void CloseTcp();
    void CloseUdp();
    bool SendAll(const std::string& data);
    // Reads until the other side closes (or a Content-Length is complete).
    bool ReceiveAll(std::string& out);

    UPnPSettings m_settings;
    int m_tcp = -1;
    int m_udp = -1;
    int m_status = Initial;
    int m_timeoutMs = 0;
    int m_interval = 0;
    std::string m_serviceType, m_descriptionUrl, m_controlUrl, m_baseUrl, m_description, m_lastError;
};

// Maps the port the punch-through client reports to this machine; prints how it
// went. True when the router added the mapping.
bool OpenUPnP(const NatPunchthroughClient& nat, const UPnPSettings& settings = {});

// The IPv4 default gateway as dotted text, or "" when there is none.
std::string DefaultGatewayAddress();
