/*
 * Tests the UPnP client against a small router run on a thread of its own, together with the URL
 * splitter and the XML reader the client relies on. A mapping takes three steps: a UDP search, a
 * GET for the description the answer points to, and a POST to the control URL found in it. The
 * stub records these requests in order, and tests compare them by position. A test fills in the
 * stub's answers first, then calls Start and hands StubSettings to the client.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/raknet/GetTime.h"
#include "platform/raknet/NatPunchthroughClient.h"
#include "platform/raknet/PeerHarness.h"
#include "platform/raknet/UPnPClient.h"
#include "platform/raknet/XmlNode.h"

namespace {

// A router on 127.0.0.1: answers SSDP searches with canned lines and serves
// its description and the SOAP call over TCP. "{URL}" in texts becomes the
// description URL, "{TCP}" the TCP port.
class RouterStub {
public:
    // Each search is answered with all entries in order, so a test can put unusable answers ahead
    // of a good one. The thread reads these fields without the lock, so they must be set before
    // Start.
    std::vector<std::string> ssdpAnswers;
    std::string description;
    std::string soapAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    bool neverClose = false;

    // Both sockets are bound here and not in the thread, so the ports are known to SsdpPort and
    // Url before Start.
    RouterStub() {
        m_udp = Bind(SOCK_DGRAM, m_udpPort);
        m_listen = Bind(SOCK_STREAM, m_tcpPort);
        listen(m_listen, 4);
    }
    // The thread must have ended before the descriptors are closed, since it polls them, and
    // before m_held is read, since it adds to that list without the lock. A stub that was not
    // started has no thread to join.
    ~RouterStub() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int fd : {m_udp, m_listen}) close(fd);
        for (int fd : m_held) close(fd);
    }
    void Start() { m_thread = std::thread([this] { Run(); }); }
    uint16_t SsdpPort() const { return m_udpPort; }
    std::string Url(const std::string& path = "/desc.xml") const {
        return "http://127.0.0.1:" + std::to_string(m_tcpPort) + path;
    }
    std::string Fill(std::string text) const {
        for (auto [key, value] : {std::pair<std::string, std::string>{"{URL}", Url()},
                                  std::pair<std::string, std::string>{"{TCP}", std::to_string(m_tcpPort)}}) {
            for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
        }
        return text;
    }
    // Hands out a copy, so the caller can look through it while the thread goes on recording.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

private:
    // Binds to loopback with port 0, lets the system choose, and passes the chosen port back
    // through the reference.
    static int Bind(int type, uint16_t& port) {
        const int fd = socket(AF_INET, type, 0);
        const int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t length = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
        port = ntohs(a.sin_port);
        return fd;
    }
    void Record(const std::string& request) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(request);
    }
    void Run() {
        pollfd fds[2] = {{m_udp, POLLIN, 0}, {m_listen, POLLIN, 0}};
        while (!m_stop) {
            fds[0].revents = fds[1].revents = 0;
            // The 20 ms limit brings the loop back to m_stop regularly; without it an idle stub
            // would block the join in the destructor.
            if (poll(fds, 2, 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                char buffer[2048];
                sockaddr_in from{};
                socklen_t length = sizeof(from);
                const ssize_t n = recvfrom(m_udp, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n > 0) Record(std::string(buffer, size_t(n)));
                for (const std::string& answer : ssdpAnswers) {
                    const std::string text = Fill(answer);
                    sendto(m_udp, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
                }
            }
            // A client is served on this same thread, so searches wait until it is done.
            if (fds[1].revents & POLLIN) Serve(accept(m_listen, nullptr, nullptr));
        }
    }
    // Reads one request, which may come in several pieces, until the headers and the announced
    // body are complete. A GET without Content-Length is complete at the blank line.
    void Serve(int client) {
        std::string request;
        char buffer[4096];
        for (;;) {
            const size_t headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) {
                const size_t at = request.find("Content-Length:");
                // 15 is the length of "Content-Length:". std::stoul skips the space in front of
                // the number and stops at the first character that is no digit, so a space after
                // the number does no harm.
                const size_t body = at == std::string::npos ? 0 : std::stoul(request.substr(at + 15));
                if (request.size() >= headerEnd + 4 + body) break;
            }
            pollfd p{client, POLLIN, 0};
            // After a second of silence the request is recorded as far as it came.
            if (poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0) break;
            request.append(buffer, size_t(n));
        }
        // Recorded before the answer goes out, so a client that has its answer finds its request
        // in the list.
        Record(request);
        // The description is sent without a length, so its end is marked by closing the
        // connection. With neverClose that mark does not come.
        const std::string answer = request.rfind("GET", 0) == 0
                                       ? "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + Fill(description)
                                       : Fill(soapAnswer);
        // MSG_NOSIGNAL keeps the test process alive when the client has already hung up; a plain
        // send could raise SIGPIPE.
        send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        if (neverClose) m_held.push_back(client);
        else close(client);
    }

    int m_udp = -1, m_listen = -1;
    uint16_t m_udpPort = 0, m_tcpPort = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_requests, which the thread writes and the test reads.
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
};

const char kOk[] = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nLOCATION: {URL}\r\nST: upnp:rootdevice\r\n\r\n";

// A gateway description; {BASE} and {SERVICES} are filled per case.
std::string Description(const std::string& base, const std::string& services) {
    // The base goes directly under the root, ahead of the device, and the services three devices
    // deep: gateway, WAN device, WAN connection device.
    return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\r\n" + base +
           "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>\r\n"
           "<friendlyName>Stub &amp; Co</friendlyName>\r\n<deviceList>\r\n"
           "<device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList>\r\n"
           "<device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>\r\n"
           "<serviceList>" + services + "</serviceList></device>\r\n"
           "</deviceList></device>\r\n</deviceList></device>\r\n</root>\r\n";
}

std::string Service(const std::string& type, const std::string& control) {
    return "<service><serviceType>" + type + "</serviceType><controlURL>" + control + "</controlURL></service>";
}

UPnPSettings StubSettings(const RouterStub& stub) {
    UPnPSettings s;
    s.ssdpAddress = "127.0.0.1";
    s.ssdpPort = stub.SsdpPort();
    s.routerAddress = "127.0.0.1";
    s.receiveDeadlineMs = 500;
    return s;
}

}  // namespace

TEST(UPnPTest, UrlsSplitIntoHostPortAndPath) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    // A missing port means 80. Refused are a URL without a slash after the host, one without the
    // scheme, and one whose port is not a number.
    for (const Case& c : {Case{"http://192.168.1.1:49152/desc.xml", true, "192.168.1.1", 49152, "/desc.xml"},
                          Case{"http://192.168.1.1/ctl/IPConn", true, "192.168.1.1", 80, "/ctl/IPConn"},
                          Case{"http://10.0.0.1:5000/", true, "10.0.0.1", 5000, "/"},
                          Case{"http://192.168.1.1", false, "", 0, ""},
                          Case{"http://192.168.1.1:80", false, "", 0, ""},
                          Case{"192.168.1.1:80/x", false, "", 0, ""},
                          Case{"http://h:port/x", false, "", 0, ""}}) {
        std::string host, path;
        int port = 0;
        ASSERT_EQ(UPnPClient::ParseURL(c.url, host, port, path), c.ok) << c.url;
        // The outputs are compared only for URLs that split.
        if (!c.ok) continue;
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(path, c.path);
    }
}

TEST(XmlNodeTest, ReadsDescriptionsAndToleratesLooseMarkup) {
    // The input has HTTP headers ahead of the XML, a comment with a tag inside, a root name in
    // other case and a closing tag that does not match.
    const XmlNode root = XmlNode::ParseString(
        "HTTP/1.1 200 OK\r\n\r\n<?xml version=\"1.0\"?>\n<!-- a <comment> -->\n<ROOT a='1 &lt; 2'>\n"
        "<s:Item>one &AMP; &#65; </s:Item><item>two</item><![CDATA[<not a tag>]]><other/>"
        "<bad>text</wrong></root>",
        "root");
    ASSERT_FALSE(root.IsEmpty());
    EXPECT_EQ(root.GetAttribute("A"), std::optional<std::string>("1 < 2"));
    // GetChild ignores case and the "s:" prefix, so it finds both items at 0 and 1, while
    // ChildCount counts the plain name alone and gives 1.
    EXPECT_EQ(root.ChildCount("item"), 1) << "whole names only";
    // &AMP; is decoded in any case, the numeric &#65; stays as written, and the space at the end
    // is dropped.
    EXPECT_EQ(root.GetChild("ITEM", 0).GetText(), std::optional<std::string>("one & &#65;"));
    EXPECT_EQ(root.GetChild("item", 1).GetText(), std::optional<std::string>("two"));
    EXPECT_TRUE(root.GetChild("item", 2).IsEmpty());
    EXPECT_EQ(root.ClearCount(), 1);
    EXPECT_FALSE(root.GetChild("other").IsEmpty());
    // The closing tag with another name still ends the element, and its text is kept.
    EXPECT_EQ(root.GetChild("bad").GetText(), std::optional<std::string>("text"));
    EXPECT_FALSE(root.GetChild("item").GetText(1).has_value());

    // Input that breaks off inside a tag or a comment gives an empty node, as does a document
    // without the wanted root. A null name accepts whatever root comes first.
    EXPECT_TRUE(XmlNode::ParseString("<root><a", "root").IsEmpty());
    EXPECT_TRUE(XmlNode::ParseString("<root></root>", "device").IsEmpty());
    EXPECT_TRUE(XmlNode::ParseString("<root><!-- open", "root").IsEmpty());
    EXPECT_FALSE(XmlNode::ParseString("<root/>", nullptr).IsEmpty());
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_TRUE(XmlNode::ParseString(deep, nullptr).IsEmpty()) << "nesting beyond any description";
    // Blank space and a few nested elements of the same name must not run into the depth limit
    // tested above.
    EXPECT_FALSE(XmlNode::ParseString("<root>" + std::string(200 * 3, ' ') + "<a><a><a></a></a></a></root>", "root").IsEmpty());
}

TEST(UPnPTest, MapsThePortThroughTheRoutersControlUrl) {
    RouterStub stub;
    // The first answer is not a 200 and the second has no LOCATION, so the client has to pass over
    // both and use the third.
    stub.ssdpAnswers = {"HTTP/1.1 404 Not Found\r\nLOCATION: http://127.0.0.1:1/x\r\n\r\n",
                        "HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n", kOk};
    // The forwarding service comes first, so the client must choose by service type and not simply
    // take the first control URL.
    stub.description = Description("<URLBase>http://127.0.0.1:{TCP}</URLBase>",
                                   Service("urn:schemas-upnp-org:service:Layer3Forwarding:1", "/l3f") +
                                       Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/ctl/IPConn"));
    stub.Start();
    UPnPClient client(StubSettings(stub));
    ASSERT_TRUE(client.Init(1000, 0));
    ASSERT_TRUE(client.Discover()) << client.GetLastError();
    EXPECT_EQ(client.GetStatus(), UPnPClient::Discovered);
    EXPECT_EQ(client.GetDescriptionURL(), stub.Url());
    EXPECT_EQ(client.GetControlURL(), stub.Url("/ctl/IPConn"));
    // External and internal port differ, so a swap of the two would show in the fields checked
    // below.
    ASSERT_TRUE(client.AddPortMapping("Description", "192.168.1.5", 60062, 60063, "UDP")) << client.GetLastError();
    EXPECT_EQ(client.GetStatus(), UPnPClient::PortMapped);

    const auto requests = stub.Requests();
    // Search, GET and POST, and nothing more: the two unusable answers led to no request.
    ASSERT_EQ(requests.size(), 3u);
    // The HOST line names the standard SSDP multicast address although the search went to the
    // stub.
    EXPECT_EQ(requests[0],
              "M-SEARCH * HTTP/1.1\r\nST:UPnP:rootdevice\r\nMX: 3\r\nMan:\"ssdp:discover\"\r\nHOST: "
              "239.255.255.250:1900\r\n\r\n");
    EXPECT_EQ(requests[1].rfind("GET /desc.xml HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(requests[1].find("Connection: close\r\n"), std::string::npos);
    const std::string& soap = requests[2];
    EXPECT_EQ(soap.rfind("POST /ctl/IPConn HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(soap.find("SOAPACTION:\"urn:schemas-upnp-org:service:WANIPConnection:1#AddPortMapping\""), std::string::npos);
    EXPECT_NE(soap.find("Connection: close\r\n"), std::string::npos);
    for (const char* field : {"<NewExternalPort>60062</NewExternalPort>", "<NewInternalPort>60063</NewInternalPort>",
                              "<NewInternalClient>192.168.1.5</NewInternalClient>", "<NewProtocol>UDP</NewProtocol>",
                              "<u:AddPortMapping xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">"})
        EXPECT_NE(soap.find(field), std::string::npos) << field;
    // The body starts 4 bytes after the start of the blank line, and the announced length must
    // match it to the byte, so a change to the envelope has to change the length too.
    const size_t body = soap.find("\r\n\r\n") + 4;
    EXPECT_NE(soap.find("Content-Length: " + std::to_string(soap.size() - body) + " \r\n"), std::string::npos);
}

TEST(UPnPTest, DescriptionVariants) {
    const std::string ip = "urn:schemas-upnp-org:service:WANIPConnection:1";
    const std::string ppp = "urn:schemas-upnp-org:service:WANPPPConnection:1";
    struct Case {
        std::string description;
        bool ok;
        std::string serviceType;  // or the error
        std::string control;
    };
    // The first two cases find a service: a PPP one whose path is joined to the description's host
    // and port, and an IP one with an absolute control URL that is taken as it stands. The others
    // lack, in turn, the service type, the device list, the gateway device and the root element.
    const Case cases[] = {
        {Description("", Service(ppp, "/ppp")), true, ppp, "http://127.0.0.1:{TCP}/ppp"},
        {Description("<URLBase>http://127.0.0.1:{TCP}</URLBase>", Service(ip, "HTTP://127.0.0.1:{TCP}/abs")), true, ip,
         "HTTP://127.0.0.1:{TCP}/abs"},
        {Description("", "<service><controlURL>/x</controlURL></service>"), false,
         "can't find  \" SERVICE_WANIP \" or \" SERVICE_WANPPP \" service.\n", ""},
        {"<?xml version=\"1.0\"?><root><device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
         "</deviceType></device></root>",
         false, " Fail to find deviceList of device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n", ""},
        {"<root></root>", false, "Fail to find device \"urn:schemas-upnp-org:device:InternetGatewayDevice:1 \"\n", ""},
        {"<html>", false, "The device descripe XML file is not a valid XML file. Cann't find root element.\n", ""},
    };
    for (const Case& c : cases) {
        RouterStub stub;
        stub.ssdpAnswers = {kOk};
        stub.description = c.description;
        stub.Start();
        UPnPClient client(StubSettings(stub));
        client.Init(300, 0);
        client.Discover();
        std::string shown;
        if (c.ok) {
            EXPECT_EQ(client.GetStatus(), UPnPClient::Discovered) << client.GetLastError();
            EXPECT_EQ(client.GetServiceType(), c.serviceType);
            EXPECT_EQ(client.GetControlURL(), stub.Fill(c.control));
        } else {
            EXPECT_EQ(client.GetStatus(), UPnPClient::Failed);
            // Discovery keeps waiting after a bad description; the last error says why the search ended.
            EXPECT_EQ(client.GetLastError(), "Fail to find an UPNP NAT.\n");
            // A second client skips the search and takes the steps by hand, URL first, then fetch,
            // then parse, because Discover replaces the parser's message with its own.
            UPnPClient direct(StubSettings(stub));
            direct.Init(300, 0);
            direct.SetDescriptionURL(stub.Url());
            ASSERT_TRUE(direct.GetDescription());
            EXPECT_FALSE(direct.ParseDescription());
            EXPECT_EQ(direct.GetLastError(), c.serviceType);
        }
    }
}

TEST(UPnPTest, OnlyTheRouterIsHeardAndSlowRoutersMeetADeadline) {
    {
        RouterStub stub;  // answers from 127.0.0.1, but the router is elsewhere
        stub.ssdpAnswers = {kOk};
        stub.description = Description("", Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/c"));
        stub.Start();
        UPnPSettings settings = StubSettings(stub);
        settings.routerAddress = "127.0.0.2";
        UPnPClient client(settings);
        client.Init(300, 0);
        EXPECT_FALSE(client.Discover());
        // The one request is the search itself; the answer came from an address other than the
        // router's.
        EXPECT_EQ(stub.Requests().size(), 1u) << "no description fetched";
    }
    {
        RouterStub stub;  // never closes and never says how long its answer is
        stub.ssdpAnswers = {kOk};
        stub.description = Description("", Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/c"));
        stub.neverClose = true;
        stub.Start();
        UPnPClient client(StubSettings(stub));
        client.Init(300, 0);
        const RakNetTime start = RakNet::GetTime();
        EXPECT_FALSE(client.Discover());
        // The search lasts 300 ms and the receive deadline is 500 ms, so 5 seconds leave ample
        // room on a slow machine but still catch a client that hangs.
        EXPECT_LT(RakNet::GetTime() - start, 5000u);
    }
    {
        RouterStub stub;  // a description beyond the size cap
        stub.ssdpAnswers = {kOk};
        // 300 KB of blanks against a cap of 64 KB, so the fetch must fail although the service
        // list would otherwise parse as text.
        stub.description = Description("", std::string(300 * 1024, ' '));
        stub.Start();
        UPnPSettings settings = StubSettings(stub);
        settings.maxAnswerBytes = 64 * 1024;
        UPnPClient client(settings);
        client.Init(300, 0);
        EXPECT_FALSE(client.Discover());
    }
}

TEST(UPnPTest, RefusedMappingReportsTheFailure) {
    RouterStub stub;
    stub.ssdpAnswers = {kOk};
    stub.description = Description("", Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/c"));
    // Only the POST gets this answer; the GET is still served with the description, so discovery
    // succeeds and the mapping alone fails.
    stub.soapAnswer = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n";
    stub.Start();
    UPnPClient client(StubSettings(stub));
    client.Init(300, 0);
    ASSERT_TRUE(client.Discover());
    EXPECT_FALSE(client.AddPortMapping("Description", "192.168.1.5", 1, 2, "UDP"));
    EXPECT_EQ(client.GetLastError(), "Fail to add port mapping (Description/UDP)\n");
    // Connecting directly, without a search, shows the message for a port where the connection
    // fails.
    UPnPClient nobody(StubSettings(stub));
    nobody.Init(200, 0);
    EXPECT_FALSE(nobody.ConnectTCP("127.0.0.1", 1));
    EXPECT_EQ(nobody.GetLastError(), "Fail to connect to 127.0.0.1:1 (using TCP)\n");
}

TEST(UPnPTest, OpenUPnPMapsThePunchThroughClientsPort) {
    RouterStub stub;
    stub.ssdpAnswers = {kOk};
    stub.description = Description("", Service("urn:schemas-upnp-org:service:WANIPConnection:1", "/c"));
    stub.Start();
    NatPunchthroughClient nat;
    qel::test::LoopPeer peer;
    // The plugin must be attached to a started peer first, as the port to map is the peer's own.
    peer.peer.AttachPlugin(&nat);
    ASSERT_TRUE(OpenUPnP(nat, StubSettings(stub)));
    const auto requests = stub.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The same port is expected on both sides of the mapping, unlike in the direct call tested
    // earlier.
    const std::string port = std::to_string(peer.Address().port);
    for (const std::string& field : {std::string("<NewInternalClient>127.0.0.1</NewInternalClient>"),
                                    "<NewExternalPort>" + port + "</NewExternalPort>",
                                    "<NewInternalPort>" + port + "</NewInternalPort>",
                                    std::string("<NewPortMappingDescription>Description</NewPortMappingDescription>")})
        EXPECT_NE(requests[2].find(field), std::string::npos) << field;

    UPnPSettings nowhere = StubSettings(stub);
    // The stub does not listen on port 1, so the search gets no answer and OpenUPnP has to report
    // failure.
    nowhere.ssdpPort = 1;
    EXPECT_FALSE(OpenUPnP(nat, nowhere));
}
