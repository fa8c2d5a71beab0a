// A world-services stand-in for tests: a message-target table, name and flag
// answers, a server world with known technologies, and pictures that record
// what they were asked to load.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "world/WorldServices.h"

namespace qel::test {

struct PictureLoad {
    CString path;
    bool keyed;
    uint32_t keyColour;
};

class FakeFlagPicture : public IFlagPicture {
public:
    explicit FakeFlagPicture(std::vector<PictureLoad>* log) : m_log(log) {}
    // No file is opened: the call is logged and the picture then counts as having pixels, so a
    // load succeeds for any path.
    void Load(const CString& path, bool keyed, uint32_t keyColour) override {
        m_log->push_back({path, keyed, keyColour});
        m_bPixels = true;
    }
    void Release() override { m_bPixels = false; }
    bool HasPixels() const override { return m_bPixels; }

private:
    // Borrowed, not owned: the vector must outlive the picture, because Load writes through this
    // pointer.
    std::vector<PictureLoad>* m_log;
    bool m_bPixels = false;
};

class FakeWorldServices : public IWorldServices {
public:
    // Registers itself as the global services for its lifetime. The destructor sets null rather
    // than the previous services, so keep one fake alive at a time.
    FakeWorldServices() { SetWorldServices(this); }
    ~FakeWorldServices() override { SetWorldServices(nullptr); }

    // On an unknown id, type is left as the caller set it.
    bool FindMessageTarget(int id, int& type) override {
        auto it = targets.find(id);
        if (it == targets.end()) return false;
        type = it->second;
        return true;
    }
    CString GetLocalUserName() override { return localUser; }
    CString GetFlagDisplayName(const CString& title) override {
        auto it = flagNames.find(title);
        return it == flagNames.end() ? title : it->second;
    }
    // Not random at all, so tests can predict it: the lowest number from 1 whose name is not in
    // used. With flag "Rome" and "Rome 1" taken, the answer is "Rome 2".
    CString GetRandomPlayerName(const CString& flag, const std::vector<CString>& used) override {
        for (int i = 1;; ++i) {
            CString name;
            name.Format(L"%s %d", flag, i);
            bool taken = false;
            for (const CString& u : used) taken = taken || u == name;
            if (!taken) return name;
        }
    }
    void GetDefaultUnitset(CString& fileName, CString& title) override {
        fileName = L"Standard.Maker.1.unitset";
        title = L"Standard";
    }
    bool HasServerWorld() override { return serverWorld; }
    std::vector<CFoodTechnology> GetFoodTechnologies() override { return technologies; }
    bool PlayerHasTechnology(int player, const CString& tech) override {
        return known.count({player, tech}) > 0;
    }
    std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind kind) override {
        // Any kind other than Bitmap logs to spriteLoads. The picture points into this object, so
        // it must not be loaded after the services are gone.
        return std::make_unique<FakeFlagPicture>(kind == EFlagPictureKind::Bitmap ? &bitmapLoads : &spriteLoads);
    }

    std::map<int, int> targets;  // id -> connection type
    CString localUser;
    std::map<CString, CString> flagNames;
    bool serverWorld = false;
    std::vector<CFoodTechnology> technologies;
    // Pairs of player and technology; a pair that is absent means not known.
    std::set<std::pair<int, CString>> known;
    std::vector<PictureLoad> bitmapLoads, spriteLoads;
};

}  // namespace qel::test
