// Fakes for unit-image tests: a picture loader that answers for files that
// exist, and a scope that points the program's folders at a test folder.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "rules/PictureLoader.h"
#include "support/TestSupport.h"

namespace qel::test {

// Gives every existing file a picture (8 x 6 unless sized otherwise) whose
// pixel (x, y) is (x, y, 7, 255); fails for files that do not exist and for
// paths marked broken. Remembers every path asked for. Thread-safe.
class CFakePictureLoader : public IPictureLoader {
public:
    bool LoadPicture(const CString& path, CPicturePixels& out) override {
        std::lock_guard lock(m_mutex);
        m_paths.push_back(path);
        if (!qel::FileExists(path) || m_broken.count(FileKey(path))) return false;
        auto size = m_sizes.find(FileKey(path));
        const int w = size != m_sizes.end() ? size->second.first : 8;
        const int h = size != m_sizes.end() ? size->second.second : 6;
        out.m_iWidth = w;
        out.m_iHeight = h;
        out.m_rgba.clear();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.m_rgba.insert(out.m_rgba.end(), {uint8_t(x), uint8_t(y), 7, 255});
        return true;
    }
    // Size of the pictures of files whose name ends with the text.
    void SetSize(const CString& fileName, int w, int h) {
        std::lock_guard lock(m_mutex);
        m_sizes[fileName] = {w, h};
    }
    void SetBroken(const CString& fileName) {
        std::lock_guard lock(m_mutex);
        m_broken[fileName] = true;
    }
    std::vector<CString> Paths() const {
        std::lock_guard lock(m_mutex);
        return m_paths;
    }

private:
    static CString FileKey(const CString& path) {
        int slash = path.ReverseFind(L'/');
        int back = path.ReverseFind(L'\\');
        return path.Mid((slash > back ? slash : back) + 1);
    }
    mutable std::mutex m_mutex;
    std::vector<CString> m_paths;
    std::map<CString, std::pair<int, int>> m_sizes;
    std::map<CString, bool> m_broken;
};

// Installs the fake loader and a recording host, and points the data folder
// at the given one; restores everything when it goes.
class CImageTestScope {
public:
    explicit CImageTestScope(const CString& dataFolder) {
        qel::SetDataFolder(dataFolder);
        qel::SetPictureLoader(&m_loader);
        qel::SetHostServices(&m_host);
    }
    ~CImageTestScope() {
        qel::SetHostServices(nullptr);
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
    }
    CFakePictureLoader m_loader;
    qel::CRecordingHostServices m_host;
};

// The repository's default data folder.
inline CString RepoDataFolder() { return CString(QEL_TEST_FIXTURES "/../../../data"); }

}  // namespace qel::test
