// Plain HTTP/1.1 on a socket of its own, for what the game's clients do not
// do: speak from another loopback address, hold hundreds of watch streams
// open, or read a reply's status.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace qel::test {

class RawHttp {
public:
    // Connects to 127.0.0.1:port, from the source address when one is given.
    explicit RawHttp(int port, const std::string& source = "") {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) return;
        if (!source.empty()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            inet_pton(AF_INET, source.c_str(), &from.sin_addr);
            if (bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                Close();
                return;
            }
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) Close();
    }
    ~RawHttp() { Close(); }
    RawHttp(const RawHttp&) = delete;
    RawHttp& operator=(const RawHttp&) = delete;

    bool Connected() const { return m_fd >= 0; }
    // Sends all bytes; false when the peer stopped taking them.
    bool Send(const std::string& bytes) {
        for (size_t sent = 0; m_fd >= 0 && sent < bytes.size();) {
            ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return m_fd >= 0;
    }
    // Reads until the text has arrived (empty: until the peer closes) or ms
    // have passed; true when it arrived (or the peer closed).
    bool ReadUntil(const std::string& text, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_fd >= 0) {
            if (!text.empty() && m_received.find(text) != std::string::npos) return true;
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buffer[65536];
            ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) return text.empty() || m_received.find(text) != std::string::npos;
            m_received.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }
    const std::string& Received() const { return m_received; }
    // Sends no more (the peer sees the body end); the reply may still be read.
    void Shutdown() {
        if (m_fd >= 0) shutdown(m_fd, SHUT_WR);
    }

private:
    void Close() {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int m_fd = -1;
    std::string m_received;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

// "a=b&c=d", escaped.
inline std::string FormText(const Fields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        for (const std::string* part : {&name, &value}) {
            for (unsigned char c : *part) {
                if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                    out += static_cast<char>(c);
                } else {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%%%02X", c);
                    out += hex;
                }
            }
            if (part == &name) out += '=';
        }
    }
    return out;
}

struct RawReply {
    int status = 0;  // 0: no reply
    std::string body;
};

// A multipart form, as the game's clients post theirs.
inline std::string MultipartBody(const Fields& fields, const std::string& boundary) {
    std::string out;
    for (const auto& [name, value] : fields)
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    return out + "--" + boundary + "--\r\n";
}

// One request on its own connection: GET with the fields as query, or POST
// with them as a multipart form.
inline RawReply Exchange(int port, const std::string& method, const std::string& path, const Fields& fields = {},
                         const std::string& source = "", int ms = 20000) {
    RawHttp http(port, source);
    const std::string form = FormText(fields);
    std::string request = method + " " + path + (method == "GET" && !form.empty() ? "?" + form : "") +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (method == "POST") {
        const std::string boundary = "----QelRawHttpBoundary7MA4YWxk";
        const std::string body = MultipartBody(fields, boundary);
        request += "Content-Type: multipart/form-data; boundary=" + boundary +
                   "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        request += "\r\n";
    }
    RawReply reply;
    http.Send(request);
    http.ReadUntil("", ms);
    const std::string& all = http.Received();
    if (all.rfind("HTTP/1.1 ", 0) != 0 || all.size() < 12) return reply;
    reply.status = std::atoi(all.c_str() + 9);
    size_t body = all.find("\r\n\r\n");
    if (body != std::string::npos) reply.body = all.substr(body + 4);
    return reply;
}

}  // namespace qel::test
