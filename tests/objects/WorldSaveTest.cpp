// Fortifications and mountains through a whole world's save and load.
#include <gtest/gtest.h>

#include "ObjectsTestKit.h"
#include "objects/Fortification.h"
#include "objects/Mountain.h"
#include "objects/ObjectClasses.h"

using namespace qel::objtest;

class ObjectWorldSaveTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        RegisterObjectClasses();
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
