// Helpers shared by every test executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/String.h"

namespace qel::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const CString& Path() const { return m_path; }
    // Path of a name inside the folder.
    CString File(const CString& name) const;

private:
    CString m_path;  // the folder, no trailing separator
};

// "01 00 FF" style text of bytes, for readable assertions.
std::string Hex(const void* data, size_t n);
inline std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }
// Bytes of a "01 00 FF" text.
std::string Bytes(const std::string& hex);

// Whole file as bytes ("" when missing), and writing bytes to a file.
std::string ReadAll(const CString& path);
void WriteAll(const CString& path, const std::string& bytes);

// The per-user folder every test starts with (a temporary folder of the run).
CString TestUserFolder();

}  // namespace qel::test
