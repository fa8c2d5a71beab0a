// Fortifications and mountains through a whole world's save and load.
#include <gtest/gtest.h>

#include "ObjectsTestKit.h"
#include "core/ParallelFor.h"
#include "objects/GameEventKinds.h"
#include "objects/GameEventsCombat.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/ObjectClasses.h"

using namespace qel::objtest;

class ObjectWorldSaveTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        RegisterObjectClasses();
        RegisterGameEventKinds();
    }
};

TEST_F(ObjectWorldSaveTest, AWorldKeepsItsFortificationsMountainsAndTheirKnowledge) {
    ObjectWorld w(true);
    CFortification* fort = w.Add<CFortification>();
    fort->SetName(CString(L"Bastion"));
    fort->SetOwner(2);
    fort->SetPosition(120.0f, 80.0f);
    CMountain* mountain = w.Add<CMountain>();
    mountain->m_nVariant = 5;
    mountain->SetPosition(200.0f, 200.0f);
    CFortification* inner = w.Add<CFortification>();
    inner->EnterContainer(fort->GetId());
    fort->UpdateVisibilityFor(3, 1.5f, true, true);
    CByteStream s;
    w.world->Serialize(s);

    ObjectWorld loaded(true);
    s.SetPosition(0);
    ASSERT_TRUE(loaded.world->Deserialize(s));
    auto* fortBack = dynamic_cast<CFortification*>(loaded.world->GetPoi(fort->GetId()));
    auto* mountainBack = dynamic_cast<CMountain*>(loaded.world->GetPoi(mountain->GetId()));
    auto* innerBack = dynamic_cast<CFortification*>(loaded.world->GetPoi(inner->GetId()));
    ASSERT_NE(fortBack, nullptr);
    ASSERT_NE(mountainBack, nullptr);
    ASSERT_NE(innerBack, nullptr);
    EXPECT_EQ(fortBack->GetName(), CString(L"Bastion"));
    EXPECT_EQ(fortBack->GetOwner(), 2);
    EXPECT_EQ(mountainBack->m_nVariant, 5);
    EXPECT_EQ(innerBack->GetContainer(), fortBack);
    EXPECT_TRUE(fortBack->IsCarrying(*innerBack));
    ASSERT_NE(fortBack->GetObserver(3), nullptr);
    EXPECT_TRUE(fortBack->IsSeenBy(3));
    EXPECT_EQ(fortBack->GetObserver(3)->GetBlocks().size(), fort->GetObserver(3)->GetBlocks().size());
}

// A container finds the objects it carries whether the save lists them before
// or after it, in the save's order, the same in an empty world (where the
// load files each waiting object under its container) as in one that already
// held an object (where each container walks the whole world).
TEST_F(ObjectWorldSaveTest, ContainersGetBackWhatTheyCarriedBeforeAndAfterThemInTheSave) {
    ObjectWorld w(true);
    CFortification* before = w.Add<CFortification>();
    CFortification* outer = w.Add<CFortification>();
    CFortification* after = w.Add<CFortification>();
    CFortification* last = w.Add<CFortification>();
    CFortification* nested = w.Add<CFortification>();
    CFortification* free = w.Add<CFortification>();
    for (CFortification* f : {before, after, last}) f->EnterContainer(outer->GetId());
    nested->EnterContainer(last->GetId());
    CByteStream s;
    w.world->Serialize(s);

    auto carried = [](CWorldDesc& world, int id) {
        std::vector<int> ids;
        auto* object = dynamic_cast<CPoiObject*>(world.GetPoi(id));
        if (object)
            for (CPoiObject* c : object->GetCarried()) ids.push_back(c->GetId());
        return ids;
    };
    const std::vector<int> outerCarried = {before->GetId(), after->GetId(), last->GetId()};
    ASSERT_EQ(carried(*w.world, outer->GetId()), outerCarried);

    for (bool heldOne : {false, true}) {
        ObjectWorld loaded(true);
        if (heldOne) ASSERT_EQ(loaded.world->AttachObject(std::make_unique<CMountain>(), 500), 500);
        s.SetPosition(0);
        ASSERT_TRUE(loaded.world->Deserialize(s)) << heldOne;
        EXPECT_EQ(carried(*loaded.world, outer->GetId()), outerCarried) << heldOne;
        EXPECT_EQ(carried(*loaded.world, last->GetId()), std::vector<int>{nested->GetId()}) << heldOne;
        EXPECT_TRUE(carried(*loaded.world, free->GetId()).empty()) << heldOne;
        EXPECT_TRUE(carried(*loaded.world, before->GetId()).empty()) << heldOne;
    }
}

// A world of many objects is saved in pieces side by side: the bytes are
// those of one writer whatever the number of threads, after bytes already in
// the stream, with removed ids left out and each object's events kept.
TEST_F(ObjectWorldSaveTest, AWorldOfManyObjectsSavesTheSameBytesOnOneThreadAndOnMany) {
    struct ThreadCountReset {
        ~ThreadCountReset() { qel::SetParallelThreadCount(0); }
    } reset;
    ObjectWorld w(true);
    std::vector<int> ids;
    for (int i = 0; i < 700; ++i) {
        CFortification* fort = w.Add<CFortification>();
        fort->SetName(FormatString(L"Fort %d", i));
        fort->SetOwner(1 + i % 5);
        fort->SetPosition(static_cast<float>(i % 250), static_cast<float>(i / 250));
        // Some carry events for a player: uneven pieces.
        if (i % 7 == 0) {
            fort->UpdateVisibilityFor(2, 1.5f, true, true);
            for (int e = 0; e < i % 23; ++e) {
                auto* event = new CGameEventEntrenched;
                event->m_fTime = 1.0f + 0.01f * static_cast<float>(e);
                event->m_bEntrenched = e % 2 == 0;
                fort->AddEvent(CGameEventRef(event), 2);
            }
        }
        ids.push_back(fort->GetId());
    }
    for (size_t i = 3; i < ids.size(); i += 11) w.world->RemoveObject(ids[i]);

    auto save = [&](int threads) {
        qel::SetParallelThreadCount(threads);
        CByteStream s;
        s.WriteStringA("before");
        w.world->Serialize(s);
        EXPECT_FALSE(s.HasOverrun()) << threads;
        return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
    };
    const std::string alone = save(1);
    // Twice each: a process's first shared save writes alone and readies the pieces.
    for (int threads : {2, 3, 8})
        for (int again = 0; again < 2; ++again) EXPECT_TRUE(save(threads) == alone) << threads << again;

    CByteStream s;
    s.WriteRaw(alone.data(), static_cast<int>(alone.size()));
    s.SetPosition(0);
    EXPECT_EQ(s.GetStringA(), "before");
    ObjectWorld loaded(true);
    ASSERT_TRUE(loaded.world->Deserialize(s));
    for (size_t i = 0; i < ids.size(); ++i) {
        auto* back = dynamic_cast<CFortification*>(loaded.world->GetPoi(ids[i]));
        if (i >= 3 && (i - 3) % 11 == 0) {
            EXPECT_EQ(back, nullptr) << i;
            continue;
        }
        ASSERT_NE(back, nullptr) << i;
        EXPECT_EQ(back->GetName(), FormatString(L"Fort %d", static_cast<int>(i)));
        if (i % 7 == 0) {
            ASSERT_NE(back->GetObserver(2), nullptr) << i;
            size_t events = 0;
            for (const auto& block : back->GetObserver(2)->GetBlocks())
                for (const auto& event : block->m_lstEvents) events += event->GetKind() == EGameEventKind::Entrenched;
            EXPECT_EQ(events, i % 23) << i;
        }
    }
}
