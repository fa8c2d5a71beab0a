// CHeaderInformationForUnitset: the header of a rules set (".unitset"), kept
// in the rules-set folder. It has no save form of its own; it is read from the
// header of a rules-set file in either form (tag text or binary).
#pragma once

#include <vector>

#include "core/HeaderInformationForFile.h"

class CByteStream;

// A document a rules set depends on.
class CDependencyFile {
public:
    CDependencyFile() = default;
    CDependencyFile(const CString& name, bool flag) : m_strName(name), m_bFlag(flag) {}

    CString m_strName;
    bool m_bFlag = false;
};

class CHeaderInformationForUnitset : public CHeaderInformationForFile {
public:
    // First four bytes of each rules-set form.
    static constexpr int32_t kTextMagic = 0x696E553C;    // "<Uni"
    static constexpr int32_t kBinaryMagic = 0x6C995134;
    // The binary reader looks at no more than this many bytes.
    static constexpr int kBinaryHeaderBytes = 20000;

    CHeaderInformationForUnitset();
    ~CHeaderInformationForUnitset() override;

    // The base fields, the counts, the unitsubsets and the description; the
    // dependencies and the name list are emptied.
    void CopyAll(const CHeaderInformationForFile& other) override;

    int GetKind() const override { return kHeaderKindUnitset; }
    CString GetDescription() const override { return m_strDescription; }
    CString GetFullPath() const override { return JoinKindFolder(m_strFileName); }
    // Looks the rules set up (which may load it); no file is listed.
    void RefreshRequiredFiles() override;

    // Reading
    // Picks the reader by the file's first four bytes; false for neither form
    // or a file that cannot be read.
    bool LoadFromFile(const CString& path);
    // The Header element of the tag-text form; valid only when the file name
    // agrees with it.
    bool ReadTextHeader(const CString& path);
    // The header of the binary form, from at most its first 20000 bytes.
    bool ReadBinaryHeader(const CString& path);
    // The same over bytes already loaded (the binary reader's body).
    bool ReadBinaryHeaderStream(CByteStream& s);

    // "a / b" -> {a, false}, {b, false}.
    void ParseDependencies(const CString& text);

    std::vector<CDependencyFile> m_dependencies;
    int m_iTechCount = 0;
    int m_iUnitCount = 0;
    int m_iBuildingCount = 0;
    int m_iUnitsubsetCount = 0;
    CString m_strUnitsubsetNames;  // joined with ", "
    std::vector<CString> m_names;  // the binary form's unit image names
    CString m_strDescription;

protected:
    CString GetDisplayPrefix() const override;
    CString GetKindFolder() const override;
};
