/*
 * Holds the shared test helpers and the entry point that runs the tests. Before any test runs,
 * main makes a temporary user folder, keeps it in a global that TestUserFolder hands out, and
 * passes it to the path code; it deletes the folder once the tests are done. TempDir gets its
 * folder from the same helper, while the hex and file helpers share no state.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace qel::test {

namespace {
// Empty until main fills it, so static initialisers cannot use it.
CString g_userFolder;

std::string MakeTempFolder(const char* prefix) {
    // mkdtemp replaces the six X's in place, hence a writable string.
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    char* made = ::mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string("/tmp");
}
}  // namespace

TempDir::TempDir() { m_path = CString(Utf8ToWide(MakeTempFolder("qeltest"))); }

TempDir::~TempDir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // process.
    std::error_code ec;
    std::filesystem::remove_all(NativePath(m_path), ec);
}

CString TempDir::File(const CString& name) const { return JoinPath(m_path, name); }

std::string Hex(const void* data, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    // Unsigned, so that bytes from 0x80 up give a valid index after the shift: 0xAF picks digits
    // 10 and 15.
    const auto* b = static_cast<const unsigned char*>(data);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

std::string Bytes(const std::string& hex) {
    std::string out;
    int nibbles = 0, value = 0;
    for (char c : hex) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        // Anything but a hex digit is skipped, so spaces are optional; a lone last digit yields no
        // byte.
        if (v < 0) continue;
        value = value * 16 + v;
        if (++nibbles == 2) {
            out += static_cast<char>(value);
            nibbles = value = 0;
        }
    }
    return out;
}

std::string ReadAll(const CString& path) {
    std::string s;
    ReadFileBytes(path, s);
    return s;
}

void WriteAll(const CString& path, const std::string& bytes) {
    // The stream flushes and closes on return, so the file can be read back at once.
    std::ofstream f(NativePath(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

CString TestUserFolder() { return g_userFolder; }

}  // namespace qel::test

int main(int argc, char** argv) {
    // Mesa's shader cache writes from a thread of its own that may still run
    // at exit, when the leak checker stops every thread: it tripped the checker.
    // Tests also leave the home folder's cache alone.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never touch the real per-user folder.
    qel::test::g_userFolder = CString(qel::Utf8ToWide(qel::test::MakeTempFolder("qeluser")));
    qel::SetUserDataFolder(qel::test::g_userFolder);
    // Kept so that the cleanup can run before the exit status is returned.
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(qel::NativePath(qel::test::g_userFolder), ec);
    return rc;
}
