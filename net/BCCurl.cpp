/*
 * Runs one HTTP or HTTPS request through libcurl, either on the calling thread with Perform or on
 * a detached thread that calls the same Perform. The URL, parameters, form fields and files are
 * set first, and Perform turns them into a transfer. WriteCallback stores arriving data as blocks
 * under m_replyLock, and the response getters drain them. m_bBusy marks a transfer in progress,
 * and m_bAbortRequested asks its loop to stop.
 */
#include "net/BCCurl.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/TextCodec.h"

// One extra byte is allocated and set to zero, so text can be read as a C string; m_iLength leaves
// it out.
CBCCurlDataBlock::CBCCurlDataBlock(const char* data, size_t n)
    : m_pData(new char[n + 1]), m_iLength(static_cast<int>(n)) {
    if (n > 0) std::memcpy(m_pData.get(), data, n);
    m_pData[n] = 0;
}

void CBCCurlDataBlock::Free() {
    m_pData.reset();
    m_iLength = 0;
}

std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Read as unsigned char so that bytes above 127 give valid table indexes: byte 0xC3 becomes
    // "%C3", a space "%20".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

CBCCurl::CBCCurl() = default;

CBCCurl::~CBCCurl() {
    // An owner that goes while its request still runs (the lobby's watch at
    // exit) stops the transfer first, so the worker never writes into freed memory.
    if (m_bBusy) {
        m_bAbortRequested = true;
        while (m_bBusy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ClearRequestFields();
    FreeBlocks();
}

void CBCCurl::GlobalInit() {
    // libcurl's global set-up is not thread-safe: once, before any request thread.
    static std::once_flag s_once;
    std::call_once(s_once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void CBCCurl::SetURLW(const CString& url) { m_strURL = qel::WideToAnsi(url); }

void CBCCurl::AddURLParameter(const std::string& name, const std::string& value) {
    m_urlParameters.emplace_back(name, value);
}

void CBCCurl::AddFormField(const std::string& name, const std::string& value) { m_formFields.emplace_back(name, value); }

void CBCCurl::AddFormFieldW(const std::string& name, const CString& value) {
    m_formFields.emplace_back(name, qel::WideToAnsi(value));
}

void CBCCurl::ClearRequestFields() {
    m_urlParameters.clear();
    m_formFields.clear();
    m_fileParts.clear();
}

void CBCCurl::FreeBlocks() {
    std::lock_guard<std::mutex> guard(m_replyLock);
    m_reply.clear();
    m_nReplyBytes = 0;
}

// m_bAbortRequested is left alone: the destructor may set it before the worker gets here, and
// clearing it would make the destructor wait for the whole transfer.
void CBCCurl::ClearResponse() {
    m_bSucceeded = m_bFailed = m_bHostNotResolved = m_bAborted = m_bReplyTooLarge = false;
    m_nResponseCode = 0;
    FreeBlocks();
}

std::string CBCCurl::BuildURL() const {
    std::string url = m_strURL;
    for (const auto& p : m_urlParameters) {
        // The first pair gets '?' unless the URL already has one: "page" plus (n, "a b") becomes
        // "page?n=a%20b", and "page?x=1" becomes "page?x=1&n=a%20b".
        url += url.find('?') == std::string::npos ? '?' : '&';
        url += PercentEncode(p.m_strFirst) + "=" + PercentEncode(p.m_strSecond);
    }
    std::string out;
    for (char c : url) {
        if (c == ' ') out += "%20";
        else out += c;
    }
    return out;
}

size_t CBCCurl::WriteCallback(char* data, size_t size, size_t count, void* pRequest) {
    auto* self = static_cast<CBCCurl*>(pRequest);
    size_t n = size * count;
    {
        std::lock_guard<std::mutex> guard(self->m_replyLock);
        // Subtracting avoids an overflowing sum, and the first test keeps the subtraction from
        // wrapping. With a limit of 100 and 70 held, 30 more bytes fit and 31 are refused.
        // Draining the blocks resets the count, so the limit applies to the data held, not to the
        // whole reply.
        if (n > self->m_nMaxReplyBytes || self->m_nReplyBytes > self->m_nMaxReplyBytes - n) {
            self->m_bReplyTooLarge = true;
            return 0;  // the library stops the transfer with a write error
        }
        self->m_reply.push_back(std::make_unique<CBCCurlDataBlock>(data, n));
        self->m_nReplyBytes += n;
    }
    // Called after the lock is released, so the observer can drain the blocks here; the getters
    // take the same non-recursive mutex.
    if (self->m_pObserver) self->m_pObserver->OnDataReceived(self);
    return n;
}

// A failed or aborted transfer also returns true; false is kept for a failing curl_multi_timeout
// or curl_multi_wait, so callers read the flags for the outcome. The multi interface serves a
// single transfer here because it hands control back between steps, which lets the loop check for
// an abort.
bool CBCCurl::Perform() {
    m_bBusy = true;
    ClearResponse();
    GlobalInit();

    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    if (!multi || !easy) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        m_bFailed = true;
        m_bBusy = false;
        return true;
    }
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 10L);

    std::string url = BuildURL();
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CBCCurl::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADER, 0L);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, m_strURL.c_str());
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);  // request threads must not take signals
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (m_iTimeout > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(m_iTimeout));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(m_iConnectTimeout > 0 ? m_iConnectTimeout : kDefaultConnectTimeout));

    curl_mime* mime = nullptr;
    if (!m_formFields.empty() || !m_fileParts.empty()) {
        mime = curl_mime_init(easy);
        for (const auto& f : m_formFields) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, f.m_strFirst.c_str());
            curl_mime_data(part, f.m_strSecond.data(), f.m_strSecond.size());
        }
        for (const auto& f : m_fileParts) {
            // filedata sends the file's base name, never the local folder.
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, f.m_strFirst.c_str());
            curl_mime_filedata(part, f.m_strSecond.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    }

    bool result = true;
    curl_multi_add_handle(multi, easy);
    int running = 1;
    while (running > 0) {
        CURLMcode mc;
        do {
            mc = curl_multi_perform(multi, &running);
        } while (mc == CURLM_CALL_MULTI_PERFORM);
        if (running > 0) {
            long waitMs = -1;
            if (curl_multi_timeout(multi, &waitMs) != CURLM_OK) {
                std::fputs("E: curl_multi_timeout\n", stderr);
                m_bFailed = true;
                result = false;
                break;
            }
            // Short enough that an abort request is noticed within half a second.
            if (waitMs < 0 || waitMs > 500) waitMs = 500;
            int numfds = 0;
            if (curl_multi_wait(multi, nullptr, 0, static_cast<int>(waitMs), &numfds) != CURLM_OK) {
                std::fputs("E: curl_multi_wait\n", stderr);
                m_bFailed = true;
                result = false;
                break;
            }
        }
        // Tested before the messages are read, so an abort wins over a transfer that finishes in
        // the same turn, and m_bSucceeded stays false.
        if (m_bAbortRequested) {
            m_bFailed = true;
            m_bAborted = true;
            break;
        }
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURLcode rc = msg->data.result;
            if (rc != CURLE_OK) {
                m_bFailed = true;
                if (rc == CURLE_COULDNT_RESOLVE_HOST) m_bHostNotResolved = true;
            } else {
                long code = 0;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_RESPONSE_CODE, &code);
                m_nResponseCode = code;
                // Success means a response came back, whatever its status: a 404 sets m_bSucceeded
                // with m_nResponseCode 404.
                m_bSucceeded = true;
            }
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    if (mime) curl_mime_free(mime);
    if (!m_bSucceeded && !m_bFailed) m_bFailed = true;  // ended without a completion message
    // This must be the last touch of a member: a waiting destructor goes on as soon as the flag
    // clears.
    m_bBusy = false;
    return result;
}

bool CBCCurl::StartThread(bool autoDelete) {
    // The flags are set before the thread starts, so the destructor sees a running request at once
    // and a later abort is not wiped by a late reset.
    m_bBusy = true;
    m_bAbortRequested = false;
    m_bDeleteWhenDone = autoDelete;
    GlobalInit();
    try {
        std::thread(&CBCCurl::ThreadMain, this).detach();
    } catch (...) {
        // No worker exists to clear the flag, and the destructor would wait for ever. The object
        // is not deleted here even with autoDelete: the caller still owns it.
        m_bBusy = false;
        return false;
    }
    return true;
}

bool CBCCurl::StartAsync() { return StartThread(false); }

bool CBCCurl::StartAsyncAutoDelete() { return StartThread(true); }

int CBCCurl::ThreadMain(CBCCurl* self) {
    // Taken before the transfer: once busy clears, an owner without an observer
    // may delete the request, and an observer may delete it from its callback.
    CBCCurlObserver* observer = self->m_pObserver;
    bool deleteWhenDone = self->m_bDeleteWhenDone;
    self->Perform();
    if (observer) observer->OnRequestFinished(self);
    // With autoDelete the observer must leave the deletion to this line, or the object is freed
    // twice.
    if (deleteWhenDone) delete self;
    return 0;
}

size_t CBCCurl::GetResponseSize() const {
    std::lock_guard<std::mutex> guard(m_replyLock);
    return m_nReplyBytes;
}

std::string CBCCurl::GetResponseString() {
    std::string all;
    AppendResponseTo(all);
    // The text ends at the first zero byte: "ab", zero, "cd" gives "ab", and the rest is lost
    // because the blocks are already drained. Binary replies need AppendResponseTo.
    size_t zero = all.find('\0');
    if (zero != std::string::npos) all.resize(zero);
    return all;
}

void CBCCurl::AppendResponseTo(std::string& buffer) {
    // The lock makes copying and clearing one step; a block arriving meanwhile waits and is left
    // for the next call.
    std::lock_guard<std::mutex> guard(m_replyLock);
    for (const auto& b : m_reply) buffer.append(b->m_pData.get(), static_cast<size_t>(b->m_iLength));
    m_reply.clear();
    m_nReplyBytes = 0;
}
