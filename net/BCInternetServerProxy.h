// CBCInternetServerProxy: the second HTTP transport, used by the lobby and the
// sharing windows. One request at a time: a GET with a query, or a POST of a
// multipart body that it builds itself (text fields and whole files). The body
// goes out in pieces of 1000 bytes so callers can show progress, and the reply
// is queued in blocks of up to 10000 bytes under the object's lock. A request
// runs on the calling thread (types 1 and 3) or on a worker (type 2) that tells
// the observer when it ends. Carried over libcurl.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/StringAndString.h"
#include "platform/String.h"

class CBCInternetServerProxy;

// The 20 characters every multipart boundary starts with.
inline constexpr const char* MULTIPART_BOUNDARY_PREFIX = "384kd93l293uf983kd29";
// n boundary characters from the program's one generator (its state starts at 0).
std::string MakeBoundarySuffix(int n);
// The same generator on a state of the caller's.
std::string MakeBoundarySuffix(int n, int& state);

// One reply chunk: up to 10000 bytes.
class CDataBlockFromServer {
public:
    static constexpr int kSize = 10000;
    char m_data[kSize];
    int m_iUsed = 0;
};

class CBCInternetServerProxyObserver {
public:
    virtual ~CBCInternetServerProxyObserver() = default;
    // A type-2 request has ended (on the worker thread).
    virtual void OnRequestFinished(CBCInternetServerProxy* pProxy) = 0;
};

class CBCInternetServerProxy {
public:
    // Request types
    static constexpr int kTypeSync = 1;      // on the calling thread
    static constexpr int kTypeWorker = 2;    // on a worker thread, observer told
    static constexpr int kTypeSendOnly = 3;  // on the calling thread, reply not read

    CBCInternetServerProxy();
    // Cancels a running request and waits for its worker to end.
    ~CBCInternetServerProxy();
    CBCInternetServerProxy(const CBCInternetServerProxy&) = delete;
    CBCInternetServerProxy& operator=(const CBCInternetServerProxy&) = delete;

    // Request set-up
    // Splits the text into host and path; "http://" (or "https://") in front is dropped.
    void SetURL(const CString& url);
    // Each adder first removes the pairs of that name; an empty name only removes.
    void AddQueryParameter(const CString& name, const CString& value);
    void AddFormField(const CString& name, const CString& value);
    void AddFormFieldA(const CString& name, const std::string& value);
    // Appends a file part (field name, local path); the file's base name is
    // sent, or the name given.
    void AddFilePart(const CString& name, const CString& path, const CString& sentName = CString());
    void ClearRequestFields();
    void SetObserver(CBCInternetServerProxyObserver* pObserver) { m_pObserver = pObserver; }
    // Clears progress, cancel, result flags and the reply.
    void Reset();
    // The request line's object: the path and the percent-encoded query.
    std::string BuildObjectPath() const;
    // The multipart body for the current fields and files; false (failed and
    // file-open-failed set) when a file cannot be read.
    bool BuildBody(const std::string& boundary, std::string& body);

    // Running
    // False when a request is still busy. Time-out in seconds; negative = none.
    bool StartRequest(int type, int timeoutSeconds);
    void Cancel() { m_bCancel = true; }

    // Reply
    // The reply so far as zero-terminated bytes (queued blocks are moved into it first).
    const char* GetResponseData();
    int GetResponseLength();

    // Outcome and progress
    bool IsBusy() const { return m_bBusy; }
    bool IsFinished() const { return m_bSucceeded || m_bFailed; }
    bool HasSucceeded() const { return m_bSucceeded; }
    bool HasFailed() const { return m_bFailed; }
    bool WasCancelled() const { return m_bCancelled; }
    bool IsFileMissing() const { return m_bFileMissing; }
    bool IsFileOpenFailed() const { return m_bFileOpenFailed; }
    bool IsSendFailed() const { return m_bSendFailed; }
    bool IsBadStatus() const { return m_bBadStatus; }
    bool IsTimedOut() const { return m_bTimedOut; }
    bool IsConnectionError() const { return m_bConnectionError; }
    int64_t GetProgressTotal() const { return m_iProgressTotal; }
    int64_t GetProgressSent() const { return m_iProgressSent; }
    // The last request's method and boundary, as sent.
    const std::string& GetLastMethod() const { return m_strLastMethod; }
    const std::string& GetLastBoundary() const { return m_strLastBoundary; }

    const CString& GetHost() const { return m_strHost; }
    const CString& GetPath() const { return m_strPath; }
    bool IsHttps() const { return m_bHttps; }

private:
    using Pairs = std::vector<CStringAndString>;
    static void SetPair(Pairs& list, const CString& name, const CString& value);
    void RunRequest();
    void ThreadMain();
    bool Perform();
    void GatherReply();
    static size_t ReadBody(char* out, size_t size, size_t count, void* self);
    static size_t WriteReply(char* data, size_t size, size_t count, void* self);
    static int Progress(void* self, int64_t, int64_t, int64_t, int64_t);

    int m_iType = 0;                                   // 1, 2 or 3
    mutable std::recursive_mutex m_lock;               // guards the lists and the reply queue
    std::vector<std::unique_ptr<CDataBlockFromServer>> m_replyQueue;  // in arrival order
    CString m_strURL, m_strHost, m_strPath;            // as given, and split
    bool m_bHttps = false;                             // the URL named https
    Pairs m_queryParameters;                           // (name, value), names unique
    Pairs m_formFields;                                // (name, value), names unique
    Pairs m_fileParts;                                 // (field name, local path)
    std::vector<CString> m_filePartNames;              // each part's name as sent; empty: the base name
    CBCInternetServerProxyObserver* m_pObserver = nullptr;
    int m_iTimeout = -1;                               // seconds; negative = none
    std::atomic<bool> m_bCancel{false};
    std::atomic<int64_t> m_iProgressTotal{0}, m_iProgressSent{0};
    std::atomic<bool> m_bTransferRunning{false}, m_bBusy{false};
    std::atomic<bool> m_bSucceeded{false}, m_bFailed{false}, m_bCancelled{false}, m_bFileMissing{false},
        m_bFileOpenFailed{false}, m_bSendFailed{false}, m_bBadStatus{false}, m_bTimedOut{false},
        m_bConnectionError{false};
    int64_t m_iQueuedTotal = 0;                        // reply bytes waiting in the queue
    uint32_t m_iStoppedAtMs = 0;                       // elapsed time when waiting stopped
    std::string m_reply;                               // the gathered reply (zero-terminated by std::string)
    std::string m_strLastMethod, m_strLastBoundary;    // of the last request

    // Transfer state, valid inside Perform
    std::string m_body;
    size_t m_iBodySent = 0;
    uint32_t m_iStartMs = 0;
    std::thread m_worker;                              // type 2's thread
};
