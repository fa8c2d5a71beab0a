// CMapFileWriter: writes a server world and its settings record as a map
// (".map", version 10) or a scenario (".scen", version 12), in the layouts that
// CCommonState::LoadMap and CCommonState::LoadScenario read. The map editor's
// Save Map uses it, and so do the tools that make the shipped maps.
//
//     CMapFileWriter writer(world, settings);
//     writer.SetTitle(L"Isles");                        // else the file's name
//     const EMapFileSave result = writer.SaveMap(path); // or SaveScenario
//     if (result != EMapFileSave::Saved) show(CMapFileWriter::GetResultText(result, path));
//
// The world's mutex is held while it is written. A file is replaced whole
// (temporary file, then rename), so a failed save keeps the old one.
#pragma once

#include "platform/String.h"

class CByteStream;
class CWorldBuildDesc;
class CWorldDescServer;

// The map editor's view saved with a file (the loaders hand it back to the
// editor screen): four floats, or none.
struct SMapEditorView {
    bool present = false;
    float values[4] = {};
};

enum class EMapFileSave {
    Saved,
    TooLarge,     // more than the loaders read: nothing written
    WriteFailed,  // the folder or disk refused it: the old file is kept
};

class CMapFileWriter {
public:
    static constexpr int kMapVersion = 10;
    static constexpr int kScenarioVersion = 12;
    static constexpr int kMapMagic = 0x37B8AEFA;
    static constexpr int kScenarioMagic = 0x11779F2C;
    // The loaders read no more than this; a larger file would load cut short.
    static constexpr int kReadLimit = 4000000;

    // Neither is owned; both must outlive the writer.
    CMapFileWriter(CWorldDescServer& world, const CWorldBuildDesc& settings);

    // Header texts. The title defaults to the settings' map title, else to the
    // saved file's name without its extension; the description to the settings'.
    void SetTitle(const CString& title) { m_strTitle = title; }
    void SetDescription(const CString& description) { m_strDescription = description; }
    // The header's version stamp: when the document was saved (YYYYMMDD-hhmmss).
    void SetVersion(const CString& version) { m_strVersion = version; }
    void SetEditorView(const SMapEditorView& view) { m_View = view; }

    // The whole file into the stream (appended).
    void WriteMap(CByteStream& out) const;
    void WriteScenario(CByteStream& out) const;

    // Writes the file; refuses one the loaders could not read whole.
    EMapFileSave SaveMap(const CString& path) const;
    EMapFileSave SaveScenario(const CString& path) const;

    // What to tell the user of a result; empty for Saved.
    static CString GetResultText(EMapFileSave result, const CString& path);

private:
    void WriteCommon(CByteStream& out, bool scenario) const;
    EMapFileSave Save(const CString& path, bool scenario) const;
    CString TitleFor(const CString& path) const;

    CWorldDescServer& m_World;
    const CWorldBuildDesc& m_Settings;
    CString m_strTitle;
    CString m_strDescription;
    CString m_strVersion;
    SMapEditorView m_View;
    mutable CString m_strPathTitle;  // the file's name while Save writes it
};
