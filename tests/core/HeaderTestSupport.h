// Shared by the header, catalogue and history tests: a per-test user folder
// and document services that read header records straight from files.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "core/ByteStream.h"
#include "core/DocumentFolders.h"
#include "core/DocumentHeaderServices.h"
#include "core/HeaderInformationForGame.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

// Readable CString values in test failures.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << qel::WideToUtf8(s) << '"'; }

namespace qel::test {

// The document services of the program, reduced to what headers need: a file
// here holds just the header record, and rules sets are found in a table.
class CFakeDocumentServices : public IDocumentHeaderServices {
public:
    bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& h) override { return ReadInto(path, h); }
    bool ReadMapHeader(const CString& path, CHeaderInformationForMap& h) override { return ReadInto(path, h); }
    bool ReadScenarioHeader(const CString& path, CHeaderInformationForScenario& h) override {
        return ReadInto(path, h);
    }
    bool SelectUnitset(const CString& fileName, CString& found) override {
        m_selected.push_back(fileName);
        auto it = m_unitsets.find(fileName);
        if (it == m_unitsets.end()) return false;
        found = it->second;
        return true;
    }

    std::map<CString, CString> m_unitsets;  // asked name -> the rules set's own name
    std::vector<CString> m_selected;        // every name asked for

private:
    static bool ReadInto(const CString& path, CHeaderInformationForFile& h) {
        std::string bytes;
        if (!qel::ReadFileBytes(path, bytes)) return false;
        CByteStream s;
        s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
        s.SetPosition(0);
        return h.Read(s);
    }
};

// Each test gets its own user folder (and so its own document folders) and
// the fake services.
class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::SetUserDataFolder(m_dir.Path());
        SetDocumentHeaderServices(&m_services);
    }
    void TearDown() override {
        SetDocumentHeaderServices(nullptr);
        qel::SetUserDataFolder(TestUserFolder());
    }

    // Writes the header's save form as the whole file.
    static void WriteHeaderFile(const CString& path, CHeaderInformationForFile& h) {
        CByteStream s;
        h.Write(s);
        ASSERT_TRUE(s.SaveToFile(path));
    }

    TempDir m_dir;
    CFakeDocumentServices m_services;
};

// Hex of an 8-bit text and its 0 byte.
inline std::string AnsiHex(const std::string& text) { return Hex(text + std::string(1, '\0')); }
// Hex of a UTF-16LE text and its 16-bit 0.
inline std::string WideHex(const std::wstring& text) {
    return Hex(qel::ToUtf16LEBytes(text) + std::string(2, '\0'));
}

}  // namespace qel::test
