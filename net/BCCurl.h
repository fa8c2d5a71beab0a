// CBCCurl: one HTTP request to the web server over libcurl's multi interface:
// a URL with query parameters, or a multipart form post with text fields and
// files, an optional time-out, and the reply collected in memory as blocks. It
// runs on the calling thread (Perform) or on a worker thread of its own
// (StartAsync, StartAsyncAutoDelete) and tells its observer about reply data
// and about the end of the request, on the thread that runs the transfer.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/String.h"

class CBCCurl;

// A pair of narrow texts (name, value).
class CStringANSI8AndStringANSI8 {
public:
    CStringANSI8AndStringANSI8() = default;
    CStringANSI8AndStringANSI8(std::string first, std::string second)
        : m_strFirst(std::move(first)), m_strSecond(std::move(second)) {}

    std::string m_strFirst;   // the name
    std::string m_strSecond;  // the value
};

// One chunk of a reply: its bytes followed by one zero byte.
class CBCCurlDataBlock {
public:
    CBCCurlDataBlock(const char* data, size_t n);
    void Free();

    std::unique_ptr<char[]> m_pData;  // n bytes and a zero; null once freed
    int m_iLength = 0;                // bytes without the zero
};

class CBCCurlObserver {
public:
    virtual ~CBCCurlObserver() = default;
    // A reply chunk has been stored.
    virtual void OnDataReceived(CBCCurl* pRequest) = 0;
    // The request has ended; its flags and reply are final.
    virtual void OnRequestFinished(CBCCurl* pRequest) = 0;
};

class CBCCurl {
public:
    CBCCurl();
    // A transfer still running is aborted and waited for.
    virtual ~CBCCurl();
    CBCCurl(const CBCCurl&) = delete;
    CBCCurl& operator=(const CBCCurl&) = delete;

    // Request set-up
    void SetURL(const std::string& url) { m_strURL = url; }
    // The wide URL is taken into the 8-bit code page.
    void SetURLW(const CString& url);
    void AddURLParameter(const std::string& name, const std::string& value);
    void AddFormField(const std::string& name, const std::string& value);
    // The wide value is taken into the 8-bit code page.
    void AddFormFieldW(const std::string& name, const CString& value);
    // Deletes every URL parameter, form field and file part.
    void ClearRequestFields();
    // Clears the outcome flags and frees the reply.
    void ClearResponse();
    // The URL with its parameters as the request sends it: every parameter name
    // and value percent-encoded, and the URL's own spaces as %20.
    std::string BuildURL() const;

    // Running
    // The whole transfer on the calling thread; false only when waiting on the
    // transfer failed (the request has then failed too).
    bool Perform();
    // Runs on a worker thread; the caller keeps the request and must not destroy
    // it before the observer's OnRequestFinished (without an observer: before
    // IsBusy turns false).
    bool StartAsync();
    // The same; the worker deletes the request after OnRequestFinished returns.
    bool StartAsyncAutoDelete();
    // Asks a running transfer to stop; it notices within half a second.
    void RequestAbort() { m_bAbortRequested = true; }

    // Reply
    // Sum of the reply blocks' lengths (the bytes not yet taken).
    size_t GetResponseSize() const;
    // All reply blocks joined (up to a first zero byte); the blocks are freed.
    std::string GetResponseString();
    // Appends all reply blocks to the buffer and frees them (replies that are files).
    void AppendResponseTo(std::string& buffer);

    // Outcome
    bool IsBusy() const { return m_bBusy; }
    bool HasSucceeded() const { return m_bSucceeded; }
    bool HasFailed() const { return m_bFailed; }
    bool IsHostNotResolved() const { return m_bHostNotResolved; }
    bool WasAborted() const { return m_bAborted; }
    // The reply outgrew m_nMaxReplyBytes: the transfer was stopped and failed.
    bool WasReplyTooLarge() const { return m_bReplyTooLarge; }
    // The HTTP status of the reply (200 for a page served); 0 before one came.
    long GetResponseCode() const { return m_nResponseCode; }
    // Both time-outs at once: what every request made while the user waits sets.
    void SetTimeouts(int seconds) { m_iTimeout = m_iConnectTimeout = seconds; }

    // The global libcurl set-up, once per program (Perform calls it too).
    static void GlobalInit();

    std::string m_strName;                                  // the caller's name for the request ("CheckPBEMEvents")
    CString m_strUserText;                                  // for the caller's own use
    int m_iTimeout = 0;                                     // seconds for the whole transfer; 0 or less = none
    int m_iConnectTimeout = 0;                              // seconds to connect; 0 or less = kDefaultConnectTimeout
    // Most reply bytes held at once (a long stream's are held until taken):
    // more stops the transfer as failed, so no server can fill the memory.
    size_t m_nMaxReplyBytes = kDefaultMaxReplyBytes;
    static constexpr size_t kDefaultMaxReplyBytes = 8u << 20;
    static constexpr int kDefaultConnectTimeout = 30;
    std::string m_strURL;                                   // without the parameters
    std::vector<CStringANSI8AndStringANSI8> m_urlParameters; // appended to the URL, in order
    std::vector<CStringANSI8AndStringANSI8> m_formFields;   // multipart text parts
    std::vector<CStringANSI8AndStringANSI8> m_fileParts;    // (field name, local path); the base name is sent
    CBCCurlObserver* m_pObserver = nullptr;                 // told on the transfer's thread, or none

private:
    static int ThreadMain(CBCCurl* pRequest);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* pRequest);
    bool StartThread(bool autoDelete);
    void FreeBlocks();

    std::atomic<bool> m_bDeleteWhenDone{false};
    std::atomic<bool> m_bAbortRequested{false};
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bSucceeded{false};
    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bHostNotResolved{false};
    std::atomic<bool> m_bAborted{false};
    std::atomic<bool> m_bReplyTooLarge{false};
    std::atomic<long> m_nResponseCode{0};
    // The reply: the watch request's bytes are taken by another thread while it runs.
    mutable std::mutex m_replyLock;
    std::vector<std::unique_ptr<CBCCurlDataBlock>> m_reply;  // in arrival order
    size_t m_nReplyBytes = 0;                                 // their sum
};

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~").
std::string PercentEncode(const std::string& text);
