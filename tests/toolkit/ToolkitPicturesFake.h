// Pictures for the button variants in tests: plain coloured blocks of given
// sizes under the bundle's file names, or the repository's real pictures.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/TextCodec.h"
#include "tests/support/ProcessFolder.h"
#include "toolkit/MaskedBitmap.h"
#include "toolkit/ToolkitPictures.h"

namespace qel::gui::test {

inline std::unique_ptr<CMaskedBitmap> SolidBitmap(int w, int h, COLORREF colour) {
    auto bmp = std::make_unique<CMaskedBitmap>();
    bmp->CreateCompatibleBitmap(nullptr, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bmp->SetPixel(x, y, colour);
    return bmp;
}

// The repository's data folder, from this suite's source folder.
inline CString RepoData() { return CString(qel::test::RepoDataFolderAbove(QEL_TEST_FIXTURES).string()); }

// Installs itself as the bundle while it lives.
class CFakeToolkitPictures : public IToolkitPictures {
public:
    // real: load the repository's files; otherwise blocks named by Add.
    explicit CFakeToolkitPictures(bool real = false) : m_real(real) { g_pToolkitPictures = this; }
    ~CFakeToolkitPictures() override { g_pToolkitPictures = nullptr; }

    CMaskedBitmap* Add(const CString& name, int w, int h, COLORREF colour) {
        auto& slot = m_pictures[WideToUtf8(name)];
        slot = SolidBitmap(w, h, colour);
        return slot.get();
    }
    CMaskedBitmap* GetPicture(const CString& name) override {
        auto it = m_pictures.find(WideToUtf8(name));
        if (it != m_pictures.end()) return it->second.get();
        if (!m_real || name.Left(5) != L"Data\\") return nullptr;
        CString path = RepoData() + L"/" + name.Mid(5);
        path.Replace(L"\\", L"/");
        auto bmp = std::make_unique<CMaskedBitmap>();
        if (name.Right(4) == L".png") bmp->LoadWithKeyColor(path, kMagenta, FALSE);
        else bmp->Load(path);
        return (m_pictures[WideToUtf8(name)] = std::move(bmp)).get();
    }
    // The name a picture was handed out under (empty for strangers).
    CString NameOf(const CMaskedBitmap* bmp) const {
        for (const auto& [name, p] : m_pictures)
            if (p.get() == bmp) return CString(Utf8ToWide(name));
        return CString();
    }

private:
    bool m_real;
    std::map<std::string, std::unique_ptr<CMaskedBitmap>> m_pictures;
};

}  // namespace qel::gui::test
