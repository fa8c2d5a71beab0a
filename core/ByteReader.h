// IByteReader: the least a source of bytes must offer (a local file, a reply
// from the web server, a block in memory) for a reader that pulls its input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

class IByteReader {
public:
    virtual ~IByteReader() = default;
    // Copies up to n bytes into buffer; returns how many (0 at the end, below 0 on failure).
    virtual int Read(void* buffer, int n) = 0;
};

// Reads a block of bytes held in memory.
class CMemoryByteReader : public IByteReader {
public:
    explicit CMemoryByteReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    int Read(void* buffer, int n) override {
        if (n <= 0 || !buffer) return 0;
        size_t count = std::min(static_cast<size_t>(n), m_bytes.size() - m_position);
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return static_cast<int>(count);
    }

private:
    std::string m_bytes;    // everything there is to read
    size_t m_position = 0;  // bytes already handed out
};

// Reads an open C file from its current position; the caller keeps the file.
class CStdioByteReader : public IByteReader {
public:
    explicit CStdioByteReader(std::FILE* file) : m_file(file) {}
    int Read(void* buffer, int n) override {
        if (!m_file || !buffer || n <= 0) return 0;
        size_t count = std::fread(buffer, 1, static_cast<size_t>(n), m_file);
        return count == 0 && std::ferror(m_file) ? -1 : static_cast<int>(count);
    }

private:
    std::FILE* m_file;  // not owned
};
