/*
 * Checks CBCInternetServerProxy first in parts and then as a whole. Splitting the URL, building
 * the query, the boundary and the body are tested without a connection; after that, requests run
 * against StandInWebServer, either in the calling thread or on a worker that reports to an
 * observer. EchoOf parses what the server says it received. A synchronous start returns the
 * outcome of the request itself, while a worker start says just whether the request began.
 */
#include "net/BCInternetServerProxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <memory>

#include "core/StringData.h"
#include "net/StandInWebServer.h"
#include "support/TestSupport.h"

namespace {

std::unique_ptr<CStringData> EchoOf(CBCInternetServerProxy& proxy) {
    auto data = std::make_unique<CStringData>();
    data->Parse(proxy.GetResponseData());
    return data;
}

CString Wide(const std::string& s) { return CString(s); }

}  // namespace

TEST(BCInternetServerProxy, SplitsHostAndPath) {
    struct Case {
        const wchar_t* url;
        const wchar_t* host;
        const wchar_t* path;
    };
    // The scheme is dropped and the first slash or backslash ends the host without belonging to
    // the path. A later backslash stays as it is, and a URL without a separator has an empty path.
    const Case cases[] = {
        {L"http://example.org/ServerAssets/InternalChat/UserLogin.php", L"example.org",
         L"ServerAssets/InternalChat/UserLogin.php"},
        {L"example.org\\a\\b.php", L"example.org", L"a\\b.php"},
        {L"example.org", L"example.org", L""},
        {L"https://secure.example.org/x.php", L"secure.example.org", L"x.php"},
    };
    for (const Case& c : cases) {
        CBCInternetServerProxy proxy;
        proxy.SetURL(c.url);
        EXPECT_EQ(proxy.GetHost(), CString(c.host)) << c.url;
        EXPECT_EQ(proxy.GetPath(), CString(c.path)) << c.url;
    }
}

TEST(BCInternetServerProxy, QueryKeepsOneValuePerNameAndIsEscaped) {
    CBCInternetServerProxy proxy;
    proxy.SetURL(L"http://h/ChangeRoom.php?Username=bob");
    proxy.AddQueryParameter(L"NewRoom", L"first");
    proxy.AddQueryParameter(L"Password", L"a&b=c");
    // A repeated name replaces the earlier value and moves to the end, so NewRoom comes after
    // Password in the result. The URL's own query stays in front, and the empty name is left out.
    proxy.AddQueryParameter(L"NewRoom", L"Main Room");
    proxy.AddQueryParameter(L"", L"ignored");
    EXPECT_EQ(proxy.BuildObjectPath(), "/ChangeRoom.php?Username=bob&Password=a%26b%3Dc&NewRoom=Main%20Room");
}

TEST(BCInternetServerProxy, BoundarySuffixesFollowTheGenerator) {
    // The generator's state is kept by the caller and moved on by each call. From 0 the first two
    // results are fixed, and the second differs because it continues where the first stopped.
    int state = 0;
    EXPECT_EQ(MakeBoundarySuffix(5, state), "pFVl1");
    EXPECT_EQ(MakeBoundarySuffix(5, state), "HX3jI");
    // A prefix of 20 characters and a suffix of 5.
    EXPECT_EQ(std::string(MULTIPART_BOUNDARY_PREFIX).size() + 5, 25u);
}

TEST(BCInternetServerProxy, BodyHoldsFieldsAndTheFilesBaseName) {
    qel::test::TempDir dir;
    // The zero byte in the middle shows that the file is copied by its length and not as a string
    // that ends at the first zero.
    qel::test::WriteAll(dir.File(L"map.bin"), std::string("A\0B", 3));
    CBCInternetServerProxy proxy;
    proxy.AddFormField(L"Title", L"Old");
    // Takes the place of "Old": the body holds one Title part.
    proxy.AddFormField(L"Title", L"New");
    proxy.AddFilePart(L"File", dir.File(L"map.bin"));
    std::string body;
    ASSERT_TRUE(proxy.BuildBody("BOUND", body));
    EXPECT_EQ(body,
              "--BOUND\r\ncontent-disposition: form-data; name=\"Title\"\r\n\r\nNew\r\n"
              "--BOUND\r\ncontent-disposition: form-data; name=\"File\"; filename=\"map.bin\"\r\n"
              "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                  std::string("A\0B", 3) + "\r\n--BOUND--\r\n");
}

TEST(BCInternetServerProxy, MissingFileEndsBeforeConnecting) {
    CBCInternetServerProxy proxy;
    proxy.SetURL(L"http://127.0.0.1:1/never.php");  // nothing listens there; it must not matter
    proxy.AddFilePart(L"File", L"/no/such/file.bin");
    EXPECT_FALSE(proxy.StartRequest(CBCInternetServerProxy::kTypeSync, 8));
    EXPECT_TRUE(proxy.HasFailed());
    EXPECT_TRUE(proxy.IsFileMissing());
    EXPECT_FALSE(proxy.IsConnectionError());
    // No method was set, which shows that the request ended before it was formed.
    EXPECT_TRUE(proxy.GetLastMethod().empty());
    EXPECT_FALSE(proxy.IsBusy());
}

TEST(BCInternetServerProxy, GetAndPostAgainstTheServer) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());

    CBCInternetServerProxy get;
    get.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Echo.php")));
    get.AddQueryParameter(L"UserId", L"7");
    ASSERT_TRUE(get.StartRequest(CBCInternetServerProxy::kTypeSync, 8));
    EXPECT_TRUE(get.HasSucceeded());
    auto echo = EchoOf(get);
    EXPECT_EQ(echo->GetValue("Method"), "GET");
    EXPECT_EQ(echo->GetValue("Target"), "/ServerAssets/Diagnostics/Echo.php?UserId=7");
    // The boundary is made for each request, so the expected text is built from the one the proxy
    // says it used. A GET carries this header too, although its body is empty.
    EXPECT_EQ(echo->GetValue("ContentType"), "multipart/form-data; boundary=" + get.GetLastBoundary());
    EXPECT_EQ(echo->GetValue("BodyLength"), "0");
    EXPECT_EQ(echo->GetValue("UserAgent"), "MySession");

    // A body larger than many send pieces arrives whole and the progress counts it.
    CBCInternetServerProxy post;
    post.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Echo.php")));
    std::string big(5500, 'x');
    post.AddFormFieldA(L"Big", big);
    post.AddFormField(L"Name", L"bob");
    ASSERT_TRUE(post.StartRequest(CBCInternetServerProxy::kTypeSync, 8));
    echo = EchoOf(post);
    EXPECT_EQ(echo->GetValue("Method"), "POST");
    EXPECT_EQ(echo->GetValue("Field Big"), big);
    EXPECT_EQ(echo->GetValue("Field Name"), "bob");
    // More than the 5,500 bytes of the big field, since the part headers, the boundaries and the
    // second field count as well.
    EXPECT_GT(post.GetProgressTotal(), 5500);
    EXPECT_EQ(post.GetProgressSent(), post.GetProgressTotal());
    EXPECT_NE(post.GetLastBoundary(), get.GetLastBoundary());

    CBCInternetServerProxy status;
    status.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Status.php?Code=404")));
    // The server was reached and answered, yet a 404 makes the synchronous start return false.
    EXPECT_FALSE(status.StartRequest(CBCInternetServerProxy::kTypeSync, 8));
    EXPECT_TRUE(status.HasFailed());
    EXPECT_TRUE(status.IsBadStatus());
}

namespace {
class ProxyObserver : public CBCInternetServerProxyObserver {
public:
    void OnRequestFinished(CBCInternetServerProxy* proxy) override {
        m_succeeded = proxy->HasSucceeded();
        // Set after m_succeeded, so that whoever sees it can rely on the result.
        m_finished = true;
    }
    std::atomic<bool> m_finished{false}, m_succeeded{false};
};
}  // namespace

TEST(BCInternetServerProxy, WorkerReportsRefusesASecondStartAndIsCancelledOnDestruction) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());
    ProxyObserver observer;
    {
        CBCInternetServerProxy proxy;
        proxy.SetObserver(&observer);
        proxy.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=300")));
        ASSERT_TRUE(proxy.StartRequest(CBCInternetServerProxy::kTypeWorker, 8));
        // Refused because the first request is still waiting for its reply of 300 ms; that request
        // must go on undisturbed.
        EXPECT_FALSE(proxy.StartRequest(CBCInternetServerProxy::kTypeWorker, 8));
        // Waits up to about 10 seconds, in steps of 5 ms.
        for (int i = 0; i < 2000 && !observer.m_finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(observer.m_succeeded);
        EXPECT_STREQ(proxy.GetResponseData(), "Slow");
    }
    // Measured around the whole block to include the destructor. The reply would take 5 seconds,
    // so less than 3 means that it was not waited for.
    auto start = std::chrono::steady_clock::now();
    {
        CBCInternetServerProxy proxy;
        proxy.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=5000")));
        ASSERT_TRUE(proxy.StartRequest(CBCInternetServerProxy::kTypeWorker, -1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }  // the destructor cancels and waits for the worker, which must not outlive it
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST(BCInternetServerProxy, TimeOutStopsAWaitingRequest) {
    StandInWebServer server({"--diagnostics"});
    ASSERT_TRUE(server.IsRunning());
    CBCInternetServerProxy proxy;
    proxy.SetURL(Wide(server.Url("/ServerAssets/Diagnostics/Slow.php?Ms=4000")));
    // The limit of 1 second passes well before the reply, due after 4. IsTimedOut then tells this
    // failure from the others, such as a missing file or a bad status.
    EXPECT_FALSE(proxy.StartRequest(CBCInternetServerProxy::kTypeSync, 1));
    EXPECT_TRUE(proxy.HasFailed());
    EXPECT_TRUE(proxy.IsTimedOut());
}
