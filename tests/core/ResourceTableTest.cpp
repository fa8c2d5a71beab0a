#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <vector>

#include "core/ByteStream.h"
#include "core/Log.h"
#include "core/ResourcePtr.h"
#include "core/ResourceTable.h"
#include "support/TestSupport.h"

using qel::test::Hex;

namespace {

// An object that records its deletion.
class CProbe : public CResourceObj {
public:
    explicit CProbe(int* deletions = nullptr) : m_pDeletions(deletions) {}
    ~CProbe() override {
        if (m_pDeletions) ++*m_pDeletions;
    }
    int* m_pDeletions;
};

// A handler that records which ids it was told about.
class CRecorder : public CResourcePtrEventHandler {
public:
    void OnResourceDeleted(CResourceLink* link) override { m_told.push_back(link->GetId()); }
    std::vector<int> m_told;
};

// Stands in for a world: takes the id out of the table when its object goes.
class CRemovingHandler : public CResourcePtrEventHandler {
public:
    explicit CRemovingHandler(CResourceTable& table) : m_table(table) {}
    void OnResourceDeleted(CResourceLink* link) override {
        m_table.RemoveLink(link->GetId());
        ++m_iCalls;
    }
    CResourceTable& m_table;
    int m_iCalls = 0;
};

}  // namespace

TEST(ResourceTableTest, ChoosesIdsAfterTheLastUsedOne) {
    {
        CResourceTable table;
        CProbe a, b, c;
        EXPECT_EQ(table.AddObject(&a, 0), 1);
        EXPECT_EQ(table.AddObject(&b, 0), 2);
        EXPECT_EQ(table.AddObject(&c, 0), 3);
    }
    {
        CResourceTable table;
        for (int id = 1; id <= 30; ++id) table.GetLink(id);
        CProbe o;
        EXPECT_EQ(table.AddObject(&o, 0), 31);
    }
    {
        // 20 free ids after 3 end the search: 30 is never reached.
        CResourceTable table;
        for (int id : {1, 2, 3, 30}) table.GetLink(id);
        CProbe o;
        EXPECT_EQ(table.AddObject(&o, 0), 4);
    }
}

TEST(ResourceTableTest, AddObjectFailsVisibly) {
    CResourceTable table;
    CProbe o, p, q, r;
    EXPECT_EQ(table.AddObject(&o, 500), 500);
    EXPECT_EQ(table.AddObject(&p, 500), 0);  // taken: p stays outside
    EXPECT_EQ(p.GetId(), 0);
    EXPECT_EQ(table.GetObject(500), &o);
    EXPECT_EQ(table.AddObject(&q, 0), 1);  // a given id left the next id alone
    EXPECT_EQ(table.AddObject(&q, 0), 0);  // already in the table
    EXPECT_EQ(q.GetId(), 1);
    EXPECT_EQ(table.AddObject(&r, -4), 0);
    EXPECT_EQ(table.AddObject(nullptr, 0), 0);
    EXPECT_EQ(table.GetMaxId(), 500);
    // The largest id follows the ids taken out of the map.
    table.GetLink(700);
    EXPECT_EQ(table.GetMaxId(), 700);
    table.RemoveLink(700);
    EXPECT_EQ(table.GetMaxId(), 500);
    table.RemoveLink(1);
    EXPECT_EQ(table.GetMaxId(), 500);
    table.RemoveLink(500);
    EXPECT_EQ(table.GetMaxId(), 0);
}

TEST(ResourceTableTest, TakenIdIsWrittenToTheCheckpointLog) {
    qel::test::TempDir dir;
    const CString path = dir.File(L"checkpoint.txt");
    SetCheckpointLogOn(true);
    DebugLogOpen(path);
    CResourceTable table;
    CProbe o, p;
    table.AddObject(&o, 500);
    table.AddObject(&p, 500);
    DebugLogClose();
    SetCheckpointLogOn(false);
    EXPECT_NE(qel::test::ReadAll(path).find("Error: CResourceTable::AddObject - Object 500 already exists\r\n"),
              std::string::npos);
}

TEST(ResourceTableTest, DetachAndAttachLinkKeepTheCounts) {
    CResourceTable table;
    int deletions = 0;
    auto* o = new CProbe(&deletions);
    ASSERT_EQ(table.AddObject(o, 0), 1);
    CResourceOPtr<CProbe> first(&table, 1), second(&table, 1);
    CResourceLink* link = table.FindLink(1);
    ASSERT_EQ(link->GetRefCount(), 2);

    first.DetachLink(table.FindLink(2) /* not its link */);
    EXPECT_EQ(link->GetRefCount(), 2);
    first.DetachLink();
    EXPECT_EQ(link->GetRefCount(), 1);
    EXPECT_EQ(link->GetHandlerCount(), 1);
    EXPECT_EQ(first.GetId(), 1);          // the id stays: the next Get resolves again
    EXPECT_EQ(first.Get(), o);
    EXPECT_EQ(link->GetRefCount(), 2);

    CRecorder recorder;
    second.AttachLink(link, &recorder);  // the same link under another handler: still one unit
    EXPECT_EQ(link->GetRefCount(), 2);
    first.DetachLink();
    second.DetachLink();
    EXPECT_EQ(deletions, 1);  // the last owner let go
    EXPECT_EQ(link->GetHandlerCount(), 0);
}

TEST(ResourceTableTest, OwnerMadeBeforeTheObjectKeepsAndDeletesIt) {
    CResourceTable table;
    int deletions = 0;
    auto* o = new CProbe(&deletions);
    {
        CResourceOPtr<CProbe> owner(&table, 7);
        CResourceLink* link = table.FindLink(7);
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->GetRefCount(), 1);
        EXPECT_EQ(owner.Get(), nullptr);
        EXPECT_EQ(table.AddObject(o, 7), 7);
        EXPECT_EQ(owner.Get(), o);
        EXPECT_EQ(owner->GetId(), 7);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(table.GetObject(7), nullptr);
}

TEST(ResourceTableTest, LastOwnerDeletesAndOthersSeeNull) {
    CResourceTable table;
    int deletions = 0;
    int id = table.AddObject(new CProbe(&deletions), 0);
    CResourceUPtr<CProbe> viewer(&table, id);
    ASSERT_NE(viewer.Get(), nullptr);
    auto first = std::make_unique<CResourceOPtr<CProbe>>(&table, id);
    auto second = std::make_unique<CResourceOPtr<CProbe>>(*first);  // a copy owns too
    EXPECT_EQ(table.FindLink(id)->GetRefCount(), 2);
    first.reset();
    EXPECT_EQ(deletions, 0);
    EXPECT_NE(viewer.Get(), nullptr);
    second.reset();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(viewer.Get(), nullptr);
    EXPECT_FALSE(viewer.Exists());
    EXPECT_EQ(viewer.GetId(), id);  // the id is kept
    EXPECT_NE(table.FindLink(id), nullptr);  // the empty link stays
}

TEST(ResourceTableTest, HoldsPinUntilTheirRelease) {
    CResourceTable table;
    int deletions = 0;
    int loose = table.AddObject(new CProbe(&deletions), 0);
    int owned = table.AddObject(new CProbe(&deletions), 0);
    CResourceOPtr<CProbe> owner(&table, owned);

    table.SetHoldForAll(1, +1);
    table.SetHoldForAll(2, +1);
    EXPECT_EQ(table.FindLink(loose)->GetHoldMask(), 0x6u);
    table.SetHoldForAll(2, -1);
    table.SetHoldForAll(2, -1);  // not set any more: no second release
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(table.FindLink(loose)->GetRefCount(), 1);
    table.SetHoldForAll(1, -1);  // the last hold on an object nobody owns
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(table.GetObject(loose), nullptr);
    ASSERT_NE(owner.Get(), nullptr);
    EXPECT_EQ(table.FindLink(owned)->GetRefCount(), 1);

    table.SetHoldForAll(32, +1);  // no such bit
    table.SetHoldForAll(3, 5);    // no such delta
    EXPECT_EQ(table.FindLink(owned)->GetHoldMask(), 0u);
}

// A hold reaches exactly the objects filed under an id at that moment,
// however they came and went before.
TEST(ResourceTableTest, HoldsReachTheObjectsFiledNow) {
    CResourceTable table;
    int deletions = 0;
    std::vector<int> ids;
    std::vector<CProbe*> probes;
    for (int i = 0; i < 40; ++i) {
        probes.push_back(new CProbe(&deletions));
        ids.push_back(table.AddObject(probes.back(), 0));
    }
    std::vector<bool> filed(ids.size(), true);
    for (size_t i = 0; i < ids.size(); i += 3) {  // deleted by their owner
        delete probes[i];
        filed[i] = false;
    }
    for (size_t i = 1; i < ids.size(); i += 7) {  // taken out of the map, kept alive
        table.RemoveLink(ids[i]);
        filed[i] = false;
    }
    auto* again = new CProbe(&deletions);  // entered anew under a freed id
    ASSERT_EQ(table.AddObject(again, ids[3]), ids[3]);
    filed[3] = true;
    const int before = deletions;
    table.SetHoldForAll(5, +1);
    int held = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const CResourceLink* link = table.FindLink(ids[i]);
        const bool has = link && (link->GetHoldMask() & (1u << 5)) != 0;
        EXPECT_EQ(has, filed[i]) << "object " << i;
        held += filed[i] ? 1 : 0;
    }
    table.SetHoldForAll(5, -1);  // nobody else owns them: each held one goes
    EXPECT_EQ(deletions - before, held);
    for (size_t i = 0; i < ids.size(); ++i)
        if (filed[i]) EXPECT_EQ(table.GetObject(ids[i]), nullptr) << "object " << i;
    for (size_t i = 1; i < ids.size(); i += 7)
        if (i % 3 != 0) delete probes[i];  // out of the map: still theirs
    table.SetHoldForAll(5, +1);  // nothing is left to hold
    table.SetHoldForAll(5, -1);
    EXPECT_EQ(deletions, static_cast<int>(ids.size()) + 1);
}

TEST(ResourceTableTest, ReleaseCopesWithHandlersThatChangeTheTable) {
    CResourceTable table;
    CRemovingHandler world(table);
    int deletions = 0;
    for (int i = 0; i < 10; ++i) {
        int id = table.AddObject(new CProbe(&deletions), 0);
        table.FindLink(id)->AddHandler(&world);
    }
    table.SetHoldForAll(2, +1);
    table.SetHoldForAll(2, -1);  // each deletion re-enters the table's lock
    EXPECT_EQ(deletions, 10);
    EXPECT_EQ(world.m_iCalls, 10);
    EXPECT_EQ(table.GetLinkCount(), 0);
}

namespace {

// Told of a deletion, asks another thread to look an object up in the table,
// as a unit's lock holder would: that thread gets through only when the
// deleting one does not hold the table's lock. It waits a long while, then
// lets the deletion go on (the lookup then finishes after the release).
class CCrossThreadHandler : public CResourcePtrEventHandler {
public:
    explicit CCrossThreadHandler(CResourceTable& table) : m_table(table) {}
    ~CCrossThreadHandler() override {
        for (auto& lookup : m_lookups) lookup.wait();
    }
    void OnResourceDeleted(CResourceLink*) override {
        m_lookups.push_back(std::async(std::launch::async, [this] { (void)m_table.GetObject(1); }));
        m_bFree.push_back(m_lookups.back().wait_for(std::chrono::seconds(60)) == std::future_status::ready);
    }
    CResourceTable& m_table;
    std::vector<std::future<void>> m_lookups;
    std::vector<bool> m_bFree;  // per deletion: the other thread got the lock meanwhile
};

}  // namespace

// The table's lock comes last in the lock order: objects are deleted, and
// their handlers run (taking their own locks), with it let go.
TEST(ResourceTableTest, DeletionsRunWithTheTablesLockFree) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "DeleteAll" : "SetHoldForAll");
        CResourceTable table;
        CCrossThreadHandler handler(table);
        int deletions = 0;
        std::vector<CProbe*> probes;
        for (int i = 0; i < 2; ++i) {
            probes.push_back(new CProbe(&deletions));
            table.FindLink(table.AddObject(probes.back(), 0))->AddHandler(&handler);
        }
        table.SetHoldForAll(4, +1);
        if (all) {
            table.DeleteAll();
            for (CProbe* probe : probes) delete probe;  // whoever owns them was told
        } else {
            table.SetHoldForAll(4, -1);
        }
        EXPECT_EQ(deletions, 2);
        EXPECT_EQ(handler.m_bFree, std::vector<bool>(2, true));
    }
}

TEST(ResourceTableTest, HandlersAreToldAndNeverAfterTheyAreGone) {
    CResourceTable table;
    CRecorder recorder;
    auto* o = new CProbe;
    int id = table.AddObject(o, 0);
    CResourceUPtr<CProbe> watched(&table, id, &recorder);
    ASSERT_EQ(watched.Get(), o);
    {
        CResourceUPtr<CProbe> gone(&table, id);
        ASSERT_EQ(gone.Get(), o);
    }
    EXPECT_EQ(table.FindLink(id)->GetHandlerCount(), 1);
    delete o;
    EXPECT_EQ(recorder.m_told, std::vector<int>{id});
    // The handle forgot the object even though another handler was told.
    EXPECT_EQ(watched.Get(), nullptr);
    EXPECT_EQ(watched.GetLink(), table.FindLink(id));  // resolved again, empty
}

TEST(ResourceTableTest, SetLinkLeavesNothingOnThePreviousLink) {
    CResourceTable table;
    CRecorder recorder;
    auto* a = new CProbe;
    CProbe b;
    int idA = table.AddObject(a, 0);
    int idB = table.AddObject(&b, 0);
    CResourceUPtr<CProbe> handle(&table, idA);
    ASSERT_EQ(handle.Get(), a);
    handle.SetLink(table.FindLink(idB), &recorder);
    EXPECT_EQ(table.FindLink(idA)->GetHandlerCount(), 0);
    EXPECT_EQ(handle.GetId(), idB);
    delete a;
    EXPECT_TRUE(recorder.m_told.empty());
    EXPECT_EQ(handle.Get(), &b);

    handle.SetEventHandler(nullptr);  // back to the handle itself
    EXPECT_EQ(handle.GetEventHandler(), &handle);
    EXPECT_EQ(table.FindLink(idB)->GetHandlerCount(), 1);
}

TEST(ResourceTableTest, OwnerChangesOfIdTableAndHandler) {
    CResourceTable table, other;
    int deletions = 0;
    int first = table.AddObject(new CProbe(&deletions), 0);
    int second = table.AddObject(new CProbe(&deletions), 0);
    CRecorder recorder;
    CResourceOPtr<CProbe> owner(&table, first);
    owner.SetEventHandler(&recorder);  // counted once, not twice
    EXPECT_EQ(table.FindLink(first)->GetRefCount(), 1);
    owner.SetId(second);  // lets go of the first
    EXPECT_EQ(deletions, 1);
    owner.SetTable(&other);  // lets go of the second
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(other.FindLink(second)->GetRefCount(), 1);
    owner.SetId(0);
    EXPECT_EQ(other.FindLink(second)->GetRefCount(), 0);
    EXPECT_EQ(owner.Get(), nullptr);
    EXPECT_TRUE(recorder.m_told.empty());  // an owner letting go is not told of it
}

TEST(ResourceTableTest, HandlesSaveTheIdAndResolveLazily) {
    CResourceTable table;
    CResourceUPtr<CProbe> source(&table, 9);
    CByteStream s;
    source.Serialize(s);
    EXPECT_EQ(Hex(s.GetData(), 4), "09 00 00 00");
    s.WriteInt32(-3);
    s.SetPosition(0);

    CResourceTable loaded;
    CResourceUPtr<CProbe> handle(&loaded);
    handle.Deserialize(s);
    EXPECT_EQ(handle.GetId(), 9);
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(loaded.FindLink(9), nullptr);  // resolving made nothing
    CProbe o;
    loaded.AddObject(&o, 9);
    EXPECT_EQ(handle.Get(), &o);
    CResourceUPtr<CProbe> copy(handle);
    EXPECT_EQ(copy.Get(), &o);

    CResourceUPtr<CProbe> bad(&loaded);
    bad.Deserialize(s);
    EXPECT_EQ(bad.GetId(), 0);
    EXPECT_TRUE(s.HasOverrun());
}

TEST(ResourceTableTest, NotifyDeletedKeepsTheObjectAlive) {
    CResourceTable table;
    CRecorder recorder;
    int deletions = 0;
    auto* o = new CProbe(&deletions);
    int id = table.AddObject(o, 0);
    CResourceUPtr<CProbe> handle(&table, id, &recorder);
    o->NotifyDeleted();
    EXPECT_EQ(recorder.m_told, std::vector<int>{id});
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(o->GetId(), 0);
    delete o;  // nothing left to tell
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(recorder.m_told.size(), 1u);
}

TEST(ResourceTableTest, DeleteAllClearsEverything) {
    CResourceTable table;
    CRecorder recorder;
    int deletions = 0;
    auto* kept = new CProbe(&deletions);
    table.AddObject(kept, 0);
    auto* ownedObject = new CProbe(&deletions);
    int owned = table.AddObject(ownedObject, 0);
    CResourceOPtr<CProbe> owner(&table, owned);
    CResourceUPtr<CProbe> viewer(&table, 1, &recorder);
    ASSERT_NE(viewer.Get(), nullptr);
    table.RemoveLink(owned);  // out of the map, still held by the owner

    table.DeleteAll();
    EXPECT_EQ(table.GetLinkCount(), 0);
    EXPECT_EQ(table.GetMaxId(), 0);
    EXPECT_EQ(recorder.m_told, std::vector<int>{1});
    EXPECT_EQ(viewer.Get(), nullptr);
    EXPECT_EQ(owner.Get(), nullptr);
    EXPECT_EQ(deletions, 0);  // whoever owns them was told
    EXPECT_EQ(kept->GetId(), 0);
    CProbe next;
    EXPECT_EQ(table.AddObject(&next, 0), 1);
    delete kept;  // safe: neither names a link any more
    delete ownedObject;
    EXPECT_EQ(deletions, 2);
}

TEST(ResourceTableTest, DeleteAllDeletesObjectsEnteredAgainMeanwhile) {
    class CReEnterer : public CResourcePtrEventHandler {
    public:
        CReEnterer(CResourceTable& table, CResourceObj* object) : m_table(table), m_pObject(object) {}
        void OnResourceDeleted(CResourceLink* link) override { m_table.AddObject(m_pObject, link->GetId()); }
        CResourceTable& m_table;
        CResourceObj* m_pObject;
    };
    CResourceTable table;
    int deletions = 0;
    auto* o = new CProbe(&deletions);
    int id = table.AddObject(o, 0);
    CReEnterer handler(table, o);
    table.FindLink(id)->AddHandler(&handler);
    table.DeleteAll();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(table.GetLinkCount(), 0);
}
