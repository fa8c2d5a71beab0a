/*
 * Runs CBCCurl requests against local servers and checks the outcome each reports.
 * StandInWebServer's echo script sends back what it received, and EchoOf turns that reply into
 * values to compare; HostileServer sends raw bytes for replies that a normal server would not
 * give. Asynchronous requests report to an observer whose atomic flags are polled by WaitFor. An
 * observer is declared before its request, so it outlives the calls made to it.
 */
#include "net/BCCurl.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/StringData.h"
#include "net/StandInWebServer.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace {

// The echo endpoint's "name = value" lines.
std::unique_ptr<CStringData> EchoOf(CBCCurl& request) {
    auto data = std::make_unique<CStringData>();
    data->Parse(request.GetResponseString());
    return data;
}

// Polls each 5 ms and gives up after about `ms` of sleeping, 2000 rounds by default. The flag is
// read once more at the end, so one set during the last sleep still counts.
bool WaitFor(const std::atomic<bool>& flag, int ms = 10000) {
    for (int waited = 0; !flag && waited < ms; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag;
}

class FinishedObserver : public CBCCurlObserver {
public:
    void OnDataReceived(CBCCurl*) override { ++m_chunks; }
    void OnRequestFinished(CBCCurl* request) override {
        m_failed = request->HasFailed();
        m_aborted = request->WasAborted();
        // Set last: a test that has seen m_finished may read the failed and aborted flags without
        // a further wait.
        m_finished = true;
    }
    std::atomic<int> m_chunks{0};
    std::atomic<bool> m_finished{false}, m_failed{false}, m_aborted{false};
};

// A hostile server on 127.0.0.1: for each connection, reads the request and
// writes the head, then the body (endless when `endless`), then closes.
class HostileServer {
public:
    // Listens before it returns, so a client may connect at once, even if the thread has not yet
    // reached accept.
    HostileServer(std::string head, std::string body, bool endless)
        : m_head(std::move(head)), m_body(std::move(body)), m_endless(endless) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 4);
        // The port was left at 0 for the system to choose a free one; this reads back which one it
        // was.
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Started last, when the socket and port are set.
        m_thread = std::thread([this] { Serve(); });
    }
    ~HostileServer() {
        // Stops the thread wherever it is: the flag ends an endless body, and the shutdown wakes
        // an accept that no client has reached. The socket is closed after the join, so its number
        // can't be reused while the thread still needs it.
        m_stop = true;
        shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        close(m_fd);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/x"; }
    size_t Sent() const { return m_sent; }

private:
    // Serves one connection and returns.
    void Serve() {
        int c = accept(m_fd, nullptr, nullptr);
        if (c < 0) return;
        // The request's content doesn't matter, but it is read, because closing a socket with
        // unread data can reset the connection and lose the reply.
        char buffer[4096];
        (void)recv(c, buffer, sizeof buffer, 0);
        auto put = [&](const std::string& bytes) {
            // Without MSG_NOSIGNAL a client that hangs up would end the whole test program with
            // SIGPIPE; here it gives an error, and the sending stops.
            ssize_t n = send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) m_sent += static_cast<size_t>(n);
            return n == static_cast<ssize_t>(bytes.size());
        };
        if (put(m_head)) {
            // The body goes out once, or again and again when endless. The limit of 1 GiB ends the
            // flood even if the client does not cut it off.
            do {
                if (!put(m_body)) break;
            } while (m_endless && !m_stop && m_sent < (size_t(1) << 30));
        }
        close(c);
    }
    std::string m_head, m_body;
    bool m_endless;
    int m_fd = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_sent{0};
    std::thread m_thread;
};

}  // namespace

// A server that never stops sending is cut off at the request's cap while the
// reply arrives; a reply cut short of its length is a failure.
TEST(BCCurl, RepliesAreCappedAsTheyArriveAndACutReplyFails) {
    // The head names no length, so the request can't refuse the reply beforehand and has to count
    // what arrives. In pieces of 65,536 bytes the cap of 1,048,576 is reached after 16.
    HostileServer flood("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n", std::string(64 << 10, 'x'), true);
    CBCCurl request;
    request.SetURL(flood.Url());
    request.m_nMaxReplyBytes = 1u << 20;
    // Far longer than the transfer needs, so that the failure comes from the cap and not from the
    // time-out.
    request.m_iTimeout = 60;
    request.Perform();
    EXPECT_TRUE(request.HasFailed());
    EXPECT_FALSE(request.HasSucceeded());
    EXPECT_TRUE(request.WasReplyTooLarge());
    EXPECT_LE(request.GetResponseSize(), size_t(1) << 20);

    // Promises 100,000 bytes, sends 1,000 and closes. This must fail without being taken for a
    // reply that was too large.
    HostileServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", std::string(1000, 'y'), false);
    CBCCurl shortReply;
    shortReply.SetURL(cut.Url());
    shortReply.m_iTimeout = 60;
    shortReply.Perform();
    EXPECT_TRUE(shortReply.HasFailed());
    EXPECT_FALSE(shortReply.HasSucceeded());
    EXPECT_FALSE(shortReply.WasReplyTooLarge());
}

TEST(BCCurl, BuildsEscapedURLs) {
    struct Case {
        const char* url;
        std::vector<std::pair<const char*, const char*>> parameters;
        const char* expected;
    };
    // The first parameter follows a '?', or an '&' if the URL has a query already. A space becomes
    // %20, not '+'. In the last case the path is escaped too, but its slashes stay.
    const Case cases[] = {
        {"http://h/p.php", {{"a", "1 2"}, {"b", "x#y%"}}, "http://h/p.php?a=1%202&b=x%23y%25"},
        {"http://h/p.php?k=1", {{"a", "v"}}, "http://h/p.php?k=1&a=v"},
        // Names and the rest of a value cannot add parameters or leave the query.
        {"http://h/p.php", {{"n&m=1", "a&b=c/d?"}}, "http://h/p.php?n%26m%3D1=a%26b%3Dc%2Fd%3F"},
        {"http://h/a b.php", {}, "http://h/a%20b.php"},
    };
    for (const Case& c : cases) {
        CBCCurl request;
        request.SetURL(c.url);
        for (auto& [name, value] : c.parameters) request.AddURLParameter(name, value);
        EXPECT_EQ(request.BuildURL(), c.expected) << c.url;
    }
}

TEST(BCCurl, GetCarriesParametersAndPostCarriesFormAndFiles) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());

    CBCCurl get;
    get.SetURL(server.Url("/ServerAssets/Diagnostics/Echo.php"));
    get.AddURLParameter("a", "1 2");
    get.AddURLParameter("b", "x#y%");
    EXPECT_TRUE(get.Perform());
    EXPECT_TRUE(get.HasSucceeded());
    EXPECT_FALSE(get.IsBusy());
    auto echo = EchoOf(get);
    EXPECT_EQ(echo->GetValue("Method"), "GET");
    // The target as the server received it, so the escaping is checked on the wire and not just in
    // BuildURL.
    EXPECT_EQ(echo->GetValue("Target"), "/ServerAssets/Diagnostics/Echo.php?a=1%202&b=x%23y%25");

    qel::test::TempDir dir;
    qel::test::WriteAll(dir.File(L"turn.event"), "12345");
    CBCCurl post;
    post.SetURL(server.Url("/ServerAssets/Diagnostics/Echo.php"));
    post.AddFormField("Name", "value with spaces");
    post.AddFormFieldW("Wide", L"caf\u00e9");
    // The path is passed as UTF-8, unlike the wide form field above, which is sent in the 8-bit
    // code page: one byte for the accented letter where UTF-8 would take two.
    post.m_fileParts.emplace_back("Upload", qel::WideToUtf8(dir.File(L"turn.event")));
    EXPECT_TRUE(post.Perform());
    echo = EchoOf(post);
    EXPECT_EQ(echo->GetValue("Method"), "POST");
    // Compares the start alone, since a boundary follows the type.
    EXPECT_EQ(echo->GetValue("ContentType").rfind("multipart/form-data", 0), 0u);
    EXPECT_EQ(echo->GetValue("Field Name"), "value with spaces");
    EXPECT_EQ(echo->GetValue("Field Wide"), "caf\xe9");     // the 8-bit code page
    EXPECT_EQ(echo->GetValue("File Upload"), "turn.event 5");  // the base name only

    // A form field without a file is enough to make the request a POST.
    CBCCurl formOnly;
    formOnly.SetURL(server.Url("/ServerAssets/Diagnostics/Echo.php"));
    formOnly.AddFormField("x", "1");
    formOnly.Perform();
    EXPECT_EQ(EchoOf(formOnly)->GetValue("Method"), "POST");
}

TEST(BCCurl, EmptyReplyAndTimeOuts) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());

    CBCCurl empty;
    empty.SetURL(server.Url("/ServerAssets/Diagnostics/Empty.php"));
    empty.Perform();
    // A reply without a body is a success, not a failure.
    EXPECT_TRUE(empty.HasSucceeded());
    EXPECT_EQ(empty.GetResponseSize(), 0u);
    EXPECT_EQ(empty.GetResponseString(), "");

    CBCCurl noLimit;  // a time-out of 0 sets none
    // The reply takes 1.3 seconds, longer than the shortest limit that can be set in whole
    // seconds.
    noLimit.SetURL(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=1300"));
    noLimit.m_iTimeout = 0;
    noLimit.Perform();
    EXPECT_TRUE(noLimit.HasSucceeded());
    EXPECT_EQ(noLimit.GetResponseString(), "Slow");

    CBCCurl limited;
    limited.SetURL(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=3000"));
    limited.m_iTimeout = 1;
    // Perform returning true says that the request was carried out; whether it worked is told by
    // HasFailed and HasSucceeded. The same holds for the refused connection below.
    EXPECT_TRUE(limited.Perform());
    EXPECT_TRUE(limited.HasFailed());
    EXPECT_FALSE(limited.HasSucceeded());
}

TEST(BCCurl, RefusedConnectionFails) {
    // The server is started to obtain a port and is gone by the end of the block, so the
    // connection is refused there.
    int port;
    {
        StandInWebServer server({"--diagnostics"});
        port = server.Port();
    }
    CBCCurl request;
    request.SetURL("http://127.0.0.1:" + std::to_string(port) + "/x");
    EXPECT_TRUE(request.Perform());
    EXPECT_TRUE(request.HasFailed());
    EXPECT_FALSE(request.IsHostNotResolved());
}

TEST(BCCurl, AsyncRequestReportsAndCanBeAborted) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());

    FinishedObserver observer;
    CBCCurl request;
    request.m_pObserver = &observer;
    request.SetURL(server.Url("/ServerAssets/Diagnostics/Echo.php"));
    ASSERT_TRUE(request.StartAsync());
    ASSERT_TRUE(WaitFor(observer.m_finished));
    EXPECT_FALSE(observer.m_failed);
    EXPECT_GE(observer.m_chunks.load(), 1);
    EXPECT_EQ(EchoOf(request)->GetValue("Method"), "GET");

    FinishedObserver slowObserver;
    CBCCurl slow;
    slow.m_pObserver = &slowObserver;
    slow.SetURL(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=5000"));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(slow.StartAsync());
    // Gives the request time to get under way, so that the abort meets a transfer in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    slow.RequestAbort();
    ASSERT_TRUE(WaitFor(slowObserver.m_finished));
    EXPECT_TRUE(slowObserver.m_aborted);
    EXPECT_TRUE(slowObserver.m_failed);
    // Less than the 5 seconds the server takes: the abort must not wait for the reply. It counts
    // as aborted and as failed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

namespace {
// Global, because a request that deletes itself can't be asked afterwards.
std::atomic<bool> g_requestDestroyed{false};
class TrackedRequest : public CBCCurl {
public:
    // Runs before the destructor of CBCCurl, so the flag marks the beginning of the destruction.
    ~TrackedRequest() override { g_requestDestroyed = true; }
};
class ObserverThatChecksOrder : public CBCCurlObserver {
public:
    void OnDataReceived(CBCCurl*) override {}
    void OnRequestFinished(CBCCurl*) override {
        // Noted inside the callback, the one moment at which the order can be told; later both
        // flags are set.
        m_destroyedBeforeFinish = g_requestDestroyed.load();
        m_finished = true;
    }
    std::atomic<bool> m_finished{false}, m_destroyedBeforeFinish{false};
};
}  // namespace

TEST(BCCurl, AutoDeletingRequestIsGoneAfterItsObserver) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());
    ObserverThatChecksOrder observer;
    // The request owns itself once StartAsyncAutoDelete succeeds, so the test neither deletes nor
    // touches it after that.
    auto* request = new TrackedRequest;
    request->m_pObserver = &observer;
    request->SetURL(server.Url("/ServerAssets/Diagnostics/Echo.php"));
    ASSERT_TRUE(request->StartAsyncAutoDelete());
    ASSERT_TRUE(WaitFor(observer.m_finished));
    // The deletion follows the callback, so it needs a wait of its own.
    ASSERT_TRUE(WaitFor(g_requestDestroyed));
    EXPECT_FALSE(observer.m_destroyedBeforeFinish);
}

TEST(BCCurl, DestroyingARunningRequestStopsItFirst) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());
    // Taken outside the block, so that the time spent in the destructor is measured too. Waiting
    // out the reply would take 5 seconds, above the limit of 3.
    auto start = std::chrono::steady_clock::now();
    {
        CBCCurl watch;  // like the lobby's watch when the program ends
        watch.SetURL(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=5000"));
        ASSERT_TRUE(watch.StartAsync());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}
