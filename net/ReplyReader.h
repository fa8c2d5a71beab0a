// CReplyReader: reads the blank-separated replies of the play-by-email pages:
// tokens, decimal numbers and counted texts ("<n> " then n bytes then one
// separator). Every count is bounded by the bytes that arrived, so a reply
// that lies about a length ends the reading instead of running past it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

class CReplyReader {
public:
    // The text must outlive the reader.
    explicit CReplyReader(const std::string& text, size_t start = 0)
        : m_text(text), m_pos(std::min(start, text.size())) {}

    // Up to the next space, which is skipped; empty (cursor kept) when no space follows.
    std::string NextToken() {
        size_t space = m_text.find(' ', m_pos);
        if (space == std::string::npos) return std::string();
        std::string token = m_text.substr(m_pos, space - m_pos);
        m_pos = space + 1;
        return token;
    }
    // A decimal token; 0 for anything else.
    int32_t NextIntToken() {
        std::string token = NextToken();
        int32_t value = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        return ec == std::errc() && end == token.data() + token.size() ? value : 0;
    }
    // A length token, that many bytes and one separator; false (reader at the
    // end) when the length is no number or runs past the text.
    bool NextCountedText(std::string& out) {
        std::string token = NextToken();
        size_t n = 0;
        auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
        if (token.empty() || ec != std::errc() || end != token.data() + token.size() || n > m_text.size() - m_pos) {
            m_pos = m_text.size();
            return false;
        }
        out = m_text.substr(m_pos, n);
        m_pos = std::min(m_text.size(), m_pos + n + 1);
        return true;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    const std::string& m_text;
    size_t m_pos = 0;
};
