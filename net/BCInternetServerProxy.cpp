/*
 * Sends one HTTP request at a time through libcurl's easy interface and stores the reply for the
 * caller to collect. StartRequest clears the last outcome and runs Perform, either directly or on
 * a worker thread; Perform turns the stored URL, parameters, fields and files into an address and
 * a body held in memory. During the transfer curl calls back into ReadBody, WriteReply and
 * Progress, which feed the body, queue the reply and watch for cancel and time-out. A recursive
 * lock guards the lists and the reply queue, and is released while curl runs; the flags and
 * progress counters are atomic.
 */
#include "net/BCInternetServerProxy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "net/BCCurl.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/TextCodec.h"

namespace {

constexpr size_t kSendPiece = 1000;

std::mutex& BoundaryLock() {
    static std::mutex m;
    return m;
}

// Both separators count, so "C:\dir/a.txt" gives "a.txt"; a path without one is returned whole,
// and one that ends in a separator gives an empty name.
std::string BaseName(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Names and values between double quotes must not close the quote or the line.
std::string QuotedSafe(std::string s) {
    for (char& c : s)
        if (c == '"' || c == '\r' || c == '\n') c = '_';
    return s;
}

}  // namespace

// The state is shared by all proxies in the program, so the lock keeps two threads from drawing
// from it at once.
std::string MakeBoundarySuffix(int n) {
    static int s_state = 0;
    std::lock_guard<std::mutex> guard(BoundaryLock());
    return MakeBoundarySuffix(n, s_state);
}

// Each step adds 17 to the state modulo 20000 and maps k, which lies between 0 and 141, to a
// letter, a digit or, above 123, a dot. From state 0 with n = 5 the states 17, 34, 51, 68 and 85
// give k = 25, 41, 57, 73 and 89, hence "pFVl1". The sequence is fully determined by the starting
// state.
std::string MakeBoundarySuffix(int n, int& state) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        state = (state + 17) % 20000;
        int k = (state % 134) + (state % 9);
        char c;
        if (k <= 9) c = static_cast<char>('0' + k);
        else if (k <= 35) c = static_cast<char>('a' + k - 10);
        else if (k <= 61) c = static_cast<char>('A' + k - 36);
        else if (k <= 87) c = static_cast<char>('a' + k - 62);
        else if (k <= 97) c = static_cast<char>('0' + k - 88);
        else if (k <= 123) c = static_cast<char>('A' + k - 98);
        else c = '.';
        out += c;
    }
    return out;
}

CBCInternetServerProxy::CBCInternetServerProxy() = default;

CBCInternetServerProxy::~CBCInternetServerProxy() {
    // A running transfer sees this flag in ReadBody or Progress, so the join below lasts until
    // curl next calls one of them and Perform has wound up.
    m_bCancel = true;
    if (m_worker.joinable()) {
        // An observer may delete the proxy from its own worker's callback.
        if (m_worker.get_id() == std::this_thread::get_id()) m_worker.detach();
        else m_worker.join();
    }
    ClearRequestFields();
    Reset();
}

void CBCInternetServerProxy::SetURL(const CString& url) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_strURL = url;
    CString rest = url;
    m_bHttps = false;
    if (rest.Left(7) == L"http:\\\\" || rest.Left(7) == L"http://") {
        rest = rest.Mid(7);
    } else if (rest.Left(8) == L"https://") {
        rest = rest.Mid(8);
        m_bHttps = true;
    }
    int cut = rest.FindOneOf(L"\\/");
    if (cut < 0) {
        m_strHost = rest;
        m_strPath.Empty();
    } else {
        m_strHost = rest.Left(cut);
        m_strPath = rest.Mid(cut + 1);
    }
}

void CBCInternetServerProxy::SetPair(Pairs& list, const CString& name, const CString& value) {
    // Removing before appending keeps names unique, and also moves a pair that is set again to the
    // end of the sending order.
    std::erase_if(list, [&](const CStringAndString& p) { return p.m_strFirst == name; });
    if (!name.IsEmpty()) list.emplace_back(name, value);
}

void CBCInternetServerProxy::AddQueryParameter(const CString& name, const CString& value) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SetPair(m_queryParameters, name, value);
}

void CBCInternetServerProxy::AddFormField(const CString& name, const CString& value) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SetPair(m_formFields, name, value);
}

void CBCInternetServerProxy::AddFormFieldA(const CString& name, const std::string& value) {
    AddFormField(name, CString(value));
}

void CBCInternetServerProxy::AddFilePart(const CString& name, const CString& path, const CString& sentName) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The two lists run in parallel: BuildBody pairs them by index, so they must grow and be
    // cleared together.
    m_fileParts.emplace_back(name, path);
    m_filePartNames.push_back(sentName);
}

void CBCInternetServerProxy::ClearRequestFields() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_queryParameters.clear();
    m_formFields.clear();
    m_fileParts.clear();
    m_filePartNames.clear();
}

void CBCInternetServerProxy::Reset() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_iProgressTotal = 0;
    m_iProgressSent = 0;
    // Cancel is cleared here too, and StartRequest calls Reset, so a Cancel made before a request
    // starts does not stop it.
    m_bCancel = false;
    m_bSucceeded = m_bFailed = m_bCancelled = m_bFileMissing = m_bFileOpenFailed = m_bSendFailed = m_bBadStatus =
        m_bTimedOut = m_bConnectionError = false;
    m_replyQueue.clear();
    m_iQueuedTotal = 0;
    m_iStoppedAtMs = 0;
    m_reply.clear();
}

bool CBCInternetServerProxy::StartRequest(int type, int timeoutSeconds) {
    // The exchange tests and claims in one step, so of two threads starting at once only one gets
    // past.
    if (m_bBusy.exchange(true)) return false;
    // The previous worker may have ended but still be joinable, and assigning to a joinable
    // std::thread terminates the program. When the observer starts the next request from its
    // callback, this is that very worker, which cannot join itself and is detached.
    if (m_worker.joinable()) {
        if (m_worker.get_id() == std::this_thread::get_id()) m_worker.detach();
        else m_worker.join();
    }
    Reset();
    m_iType = type;
    m_iTimeout = timeoutSeconds;
    if (type != kTypeWorker) {
        RunRequest();
        // A send-only request never sets m_bSucceeded, so for it the absence of a failure counts
        // as success.
        return m_bSucceeded || (type == kTypeSendOnly && !m_bFailed);
    }
    try {
        m_worker = std::thread(&CBCInternetServerProxy::ThreadMain, this);
    } catch (...) {
        // The std::thread constructor throws when no thread can be started; busy must be released
        // here because RunRequest will not run to do it.
        m_bFailed = true;
        m_bBusy = false;
        return false;
    }
    return true;
}

void CBCInternetServerProxy::RunRequest() {
    Perform();
    // Busy ends before ThreadMain tells the observer, so the callback can already start another
    // request.
    m_bBusy = false;
}

void CBCInternetServerProxy::ThreadMain() {
    RunRequest();
    // This has to stay the last use of the object on this thread, since the observer may delete
    // the proxy in the callback.
    if (m_pObserver) m_pObserver->OnRequestFinished(this);
}

std::string CBCInternetServerProxy::BuildObjectPath() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::string object(1, '/');
    object += qel::WideToAnsi(m_strPath);
    // A query already in the URL is continued rather than begun anew: path "a.php?x=1" with
    // parameter n = "b c" gives "/a.php?x=1&n=b%20c". Only the added pairs are encoded; the path
    // goes out as given.
    bool hasQuery = m_strHost.Find(L'?') >= 0 || m_strPath.Find(L'?') >= 0;
    for (const auto& p : m_queryParameters) {
        object += hasQuery ? '&' : '?';
        hasQuery = true;
        object += PercentEncode(qel::WideToAnsi(p.m_strFirst)) + "=" + PercentEncode(qel::WideToAnsi(p.m_strSecond));
    }
    return object;
}

bool CBCInternetServerProxy::BuildBody(const std::string& boundary, std::string& body) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    body.clear();
    for (const auto& f : m_formFields) {
        body += "--" + boundary + "\r\n";
        body += "content-disposition: form-data; name=\"" + QuotedSafe(qel::WideToAnsi(f.m_strFirst)) + "\"\r\n";
        body += "\r\n";
        body += qel::WideToAnsi(f.m_strSecond) + "\r\n";
    }
    for (size_t i = 0; i < m_fileParts.size(); ++i) {
        const auto& f = m_fileParts[i];
        const CString& sent = m_filePartNames[i];
        std::string bytes;
        // Each file is read whole into memory. A failure returns with the body partly built, and
        // Perform then discards it without sending.
        if (!qel::ReadFileBytes(f.m_strSecond, bytes)) {
            m_bFailed = true;
            m_bFileOpenFailed = true;
            return false;
        }
        body += "--" + boundary + "\r\n";
        body += "content-disposition: form-data; name=\"" + QuotedSafe(qel::WideToAnsi(f.m_strFirst)) +
                "\"; filename=\"" +
                QuotedSafe(BaseName(qel::WideToAnsi(sent.IsEmpty() ? f.m_strSecond : sent))) + "\"\r\n";
        body += "Content-Type: application/octet-stream\r\n";
        body += "Content-Transfer-Encoding: binary\r\n";
        body += "\r\n";
        body += bytes;
        body += "\r\n";
    }
    // The closing boundary carries two extra dashes, which mark the end of the multipart body;
    // with no parts at all the body stays empty.
    if (!m_formFields.empty() || !m_fileParts.empty()) body += "--" + boundary + "--\r\n";
    return true;
}

size_t CBCInternetServerProxy::ReadBody(char* out, size_t size, size_t count, void* p) {
    auto* self = static_cast<CBCInternetServerProxy*>(p);
    if (self->m_bCancel) return CURL_READFUNC_ABORT;
    // The smallest of curl's room, the piece size and the remainder is sent: a 2500-byte body goes
    // out as 1000, 1000 and 500 where curl has room. No lock is needed for m_body, as Perform
    // leaves it unchanged until the transfer is over.
    size_t n = std::min({size * count, kSendPiece, self->m_body.size() - self->m_iBodySent});
    std::memcpy(out, self->m_body.data() + self->m_iBodySent, n);
    self->m_iBodySent += n;
    self->m_iProgressSent += static_cast<int64_t>(n);
    return n;
}

size_t CBCInternetServerProxy::WriteReply(char* data, size_t size, size_t count, void* p) {
    auto* self = static_cast<CBCInternetServerProxy*>(p);
    size_t n = size * count;
    // Claiming all bytes discards them without an error; a smaller count would make curl abort the
    // transfer.
    if (self->m_iType == kTypeSendOnly) return n;
    std::lock_guard<std::recursive_mutex> guard(self->m_lock);
    // A chunk larger than one block is split, so 16384 bytes become blocks of 10000 and 6384.
    // Every call starts a new block, even if the last one has room.
    for (size_t done = 0; done < n;) {
        auto block = std::make_unique<CDataBlockFromServer>();
        block->m_iUsed = static_cast<int>(std::min<size_t>(CDataBlockFromServer::kSize, n - done));
        std::memcpy(block->m_data, data + done, static_cast<size_t>(block->m_iUsed));
        done += static_cast<size_t>(block->m_iUsed);
        self->m_iQueuedTotal += block->m_iUsed;
        self->m_replyQueue.push_back(std::move(block));
    }
    return n;
}

int CBCInternetServerProxy::Progress(void* p, int64_t, int64_t, int64_t, int64_t) {
    auto* self = static_cast<CBCInternetServerProxy*>(p);
    if (self->m_bCancel) return 1;
    if (self->m_iTimeout >= 0) {
        // Unsigned subtraction stays right when the 32-bit clock wraps: a start at 4294967000 and
        // a reading of 500 give 796 ms.
        uint32_t elapsed = qel::GetMillisecondClock() - self->m_iStartMs;
        if (elapsed > static_cast<uint32_t>(self->m_iTimeout) * 1000u) {
            self->m_bTimedOut = true;
            self->m_iStoppedAtMs = elapsed;
            // Any value but zero makes curl end the transfer with an abort code, so m_bTimedOut is
            // what later tells a time-out from a cancel.
            return 1;
        }
    }
    return 0;
}

bool CBCInternetServerProxy::Perform() {
    if (m_bTransferRunning.exchange(true)) return false;
    std::unique_lock<std::recursive_mutex> guard(m_lock);
    m_iStartMs = qel::GetMillisecondClock();

    // Every file must be there before anything is sent.
    for (const auto& f : m_fileParts) {
        if (qel::GetFileSize(f.m_strSecond) < 0) {
            m_bFailed = true;
            m_bFileMissing = true;
            m_bTransferRunning = false;
            return false;
        }
    }

    bool post = !m_formFields.empty() || !m_fileParts.empty();
    m_strLastMethod = post ? "POST" : "GET";
    m_strLastBoundary = std::string(MULTIPART_BOUNDARY_PREFIX) + MakeBoundarySuffix(5);
    m_body.clear();
    m_iBodySent = 0;
    // Catches a Cancel that came after StartRequest's Reset but before anything was sent.
    if (m_bCancel) {
        m_bFailed = true;
        m_bCancelled = true;
    } else if (BuildBody(m_strLastBoundary, m_body)) {
        m_iProgressTotal = static_cast<int64_t>(m_body.size());
        // The address and m_body are now fixed, so later changes to the fields or parameters
        // affect only the next request.
        std::string url = std::string(m_bHttps ? "https://" : "http://") + qel::WideToAnsi(m_strHost) + BuildObjectPath();
        guard.unlock();  // the caller may take reply blocks and read progress while it runs

        CBCCurl::GlobalInit();
        CURL* easy = curl_easy_init();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, "Accept: text/*");
        headers = curl_slist_append(headers, ("Content-Type: multipart/form-data; boundary=" + m_strLastBoundary).c_str());
        headers = curl_slist_append(headers, "MIME-version: 1.0");
        // An empty value removes the header curl may otherwise add to larger posts, which would
        // make it wait for the server's go-ahead before sending the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "MySession");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Keeps curl from using signals for time-outs, which do not suit a program with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Connecting has its own limit of 4 seconds, so a request can end as timed out even when
        // m_iTimeout is negative.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 4000L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CBCInternetServerProxy::WriteReply);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CBCInternetServerProxy::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        // Curl calls the progress function only with this switched off; without it Progress could
        // enforce neither cancel nor time-out.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CBCInternetServerProxy::ReadBody);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
        }
        CURLcode rc = curl_easy_perform(easy);
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
        guard.lock();

        // Only status 200 counts as success for types 1 and 2, so a redirect, which curl does not
        // follow by default, ends as a bad status. Send-only requests accept any status.
        if (rc == CURLE_OK && (status == 200 || m_iType == kTypeSendOnly)) {
            if (m_iType != kTypeSendOnly) m_bSucceeded = true;
        } else {
            m_bFailed = true;
            // Set before the chain below, whose last branch would otherwise report a cancelled
            // transfer as a connection error.
            if (m_bCancel && !m_bTimedOut) m_bCancelled = true;
            if (rc == CURLE_OK) {
                m_bBadStatus = true;
                m_iStoppedAtMs = qel::GetMillisecondClock() - m_iStartMs;
            } else if (rc == CURLE_OPERATION_TIMEDOUT) {
                m_bTimedOut = true;
            } else if (rc == CURLE_SEND_ERROR || rc == CURLE_READ_ERROR || rc == CURLE_UPLOAD_FAILED) {
                m_bSendFailed = true;
            } else if (!m_bTimedOut && !m_bCancelled) {
                m_bConnectionError = true;
            }
            m_replyQueue.clear();
            m_iQueuedTotal = 0;
        }
    }
    m_body.clear();
    // clear() alone may keep the capacity, which can be as large as all the files sent.
    m_body.shrink_to_fit();
    m_bTransferRunning = false;
    return m_bSucceeded;
}

void CBCInternetServerProxy::GatherReply() {
    // Called with the lock held. Returning early keeps the text gathered before, so once the
    // transfer has ended GetResponseData and GetResponseLength describe the same bytes in either
    // order.
    if (m_replyQueue.empty()) return;
    m_reply.clear();
    m_reply.reserve(static_cast<size_t>(m_iQueuedTotal));
    for (const auto& b : m_replyQueue) m_reply.append(b->m_data, static_cast<size_t>(b->m_iUsed));
    m_replyQueue.clear();
    m_iQueuedTotal = 0;
}

const char* CBCInternetServerProxy::GetResponseData() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    GatherReply();
    // The pointer refers to m_reply itself and holds only until newly queued blocks are gathered,
    // the proxy is reset or it is destroyed. A reply with zero bytes inside needs
    // GetResponseLength for its true size.
    return m_reply.c_str();
}

int CBCInternetServerProxy::GetResponseLength() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    GatherReply();
    return static_cast<int>(m_reply.size());
}
