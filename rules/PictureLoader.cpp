/*
 * Keeps the installed image loader in an atomic pointer, falls back to one that always fails, and
 * rejects results whose pixel block does not fit their size.
 */
#include "rules/PictureLoader.h"

#include <atomic>

namespace {

class CNoPictureLoader : public IPictureLoader {
public:
    bool LoadPicture(const CString&, CPicturePixels& out) override {
        out = CPicturePixels();
        return false;
    }
};

CNoPictureLoader g_noLoader;
std::atomic<IPictureLoader*> g_pLoader{nullptr};

}  // namespace

namespace qel {

IPictureLoader& GetPictureLoader() {
    IPictureLoader* loader = g_pLoader.load();
    return loader ? *loader : g_noLoader;
}

void SetPictureLoader(IPictureLoader* loader) { g_pLoader.store(loader); }

bool LoadPictureFile(const CString& path, CPicturePixels& out) {
    out = CPicturePixels();
    // IsEmpty comes first so that only positive sizes reach the casts; a 2 x 3 picture must hold
    // 24 bytes.
    if (!GetPictureLoader().LoadPicture(path, out) || out.IsEmpty() ||
        out.m_rgba.size() != static_cast<size_t>(out.m_iWidth) * static_cast<size_t>(out.m_iHeight) * 4) {
        out = CPicturePixels();
        return false;
    }
    return true;
}

}  // namespace qel
