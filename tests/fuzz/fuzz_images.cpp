// Unit-image descriptions, ".unit2" files and name lists from arbitrary bytes.
// The first byte picks the reader: 'd' an "_ImageDesc.unit" text, 'u' a
// ".unit2" file, anything else a UTF-16 name list. Readers stay inside their
// buffers and frame arrays; a ".unit2" image that reads is written and read again.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/AppEnvironment.h"
#include "core/ByteStream.h"
#include "core/StringData.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "rules/NameLists.h"
#include "rules/UnitTemplateImage.h"

namespace {

// Failures write to "Errors.txt": keep it in a folder of our own, and small.
void UseScratchUserFolder() {
    static bool done = false;
    if (done) return;
    done = true;
    static char folder[] = "/tmp/qelfuzzimagesXXXXXX";
    if (!mkdtemp(folder)) return;
    qel::SetUserDataFolder(CString(qel::Utf8ToWide(folder)));
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

void FuzzDescription(const std::string& text) {
    CStringData desc;
    desc.Parse(text);
    CUnitTemplateImage image;
    image.ReadImageDescData(L"Tank", desc);
    if (image.GetNumberOfImages() < 1 || image.GetNumberOfImages() > CUnitTemplateImage::kMaxImages)
        __builtin_trap();
    image.LoadSprites();
    for (int r = -1; r < 16; ++r) image.GetFrameSprite(r);
}

void FuzzUnit2(const uint8_t* data, size_t size) {
    CByteStream in;
    in.WriteRaw(data, static_cast<int>(size));
    in.SetPosition(0);
    CUnitTemplateImage image;
    if (!image.ReadUnit2Stream(in)) return;
    if (image.GetNumberOfImages() < 1 || image.GetNumberOfImages() > CUnitTemplateImage::kMaxImages)
        __builtin_trap();
    for (int r = -1; r < 16; ++r) image.GetFrameSprite(r);
    image.BuildPictureFromFrame();

    CByteStream out;
    image.WriteUnit2Stream(out);
    out.SetPosition(0);
    CUnitTemplateImage again;
    if (!again.ReadUnit2Stream(out) || again.GetNumberOfImages() != image.GetNumberOfImages() ||
        again.GetCombatAnimationImageCount() != image.GetCombatAnimationImageCount())
        __builtin_trap();
}

void FuzzNameList(const uint8_t* data, size_t size) {
    const CString text(qel::FromUtf16LEBytes(data, size));
    CNameList units(true), airfields(false);
    units.Parse(text);
    airfields.Parse(text);
    std::vector<CString> used;
    for (int i = 0; i < 4; ++i) {
        CString name = units.Generate(L"Brazil", L"Infantry", used);
        if (!name.IsEmpty()) used.push_back(name);
        name = airfields.Generate(L"*", CString(), used);
        if (!name.IsEmpty()) used.push_back(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UseScratchUserFolder();
    static int runs = 0;
    if (++runs % 1000 == 0) qel::DeleteFile(GetErrorLogPath());
    if (size == 0) return 0;
    if (data[0] == 'd')
        FuzzDescription(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    else if (data[0] == 'u')
        FuzzUnit2(data + 1, size - 1);
    else
        FuzzNameList(data + 1, size - 1);
    return 0;
}
