/*
 * Checks what a loaded rules set offers its callers: loading and unloading images, listing missing
 * unit images, finding installed sets in a folder, and comparing units by attack range and
 * attrition. Most tests start from the same small set, passed through the binary or the text form,
 * and change only the fields they need. The image test installs its own rules context, animation
 * source and host services through process-wide setters, and the attrition test does the same with
 * a ratio function. Each of these must be taken out again before the object behind it dies or
 * another test runs.
 */
#include <gtest/gtest.h>

#include <memory>

#include "UnitImageTestSupport.h"
#include "UnitsetFiles.h"
#include "core/DocumentFolders.h"
#include "core/FileHelpers.h"
#include "platform/TextCodec.h"
#include "rules/AnimationLibrary.h"
#include "rules/AnimationTemplate.h"
#include "rules/BuildingDescription.h"
#include "rules/InstalledUnitsets.h"
#include "rules/RulesBuildContext.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"

namespace {

using namespace unitsettest;

// Writes the description in binary form, rewinds, and reads it into the caller's set, which is
// returned for chaining. A failed read is reported with the load error but does not stop the
// calling test.
CUnitset& LoadSmall(CUnitset& set, UnitsetSetup desc = SmallUnitset()) {
    CByteStream stream;
    WriteUnitsetBinary(stream, desc);
    stream.SetPosition(0);
    EXPECT_TRUE(set.ReadBinaryStream(stream)) << set.GetLoadError().Str();
    return set;
}

// Gives every building a sprite and counts the requests.
class CSpriteContext : public IRulesBuildContext {
public:
    CSpriteContext() { qel::SetRulesContext(this); }
    // Clears the global context instead of restoring an earlier one, so two of these must not
    // overlap.
    ~CSpriteContext() override { qel::SetRulesContext(nullptr); }
    // Returning false leaves the distance argument unwritten.
    bool GetCellDistance(int, int, int, int, float&) const override { return false; }
    std::shared_ptr<qel::CRulesPicture> LoadSprite(const CString&, int size) override {
        ++m_iSprites;
        EXPECT_EQ(size, 24);
        return std::make_shared<qel::CRulesPicture>();
    }
    int m_iSprites = 0;
};

// Records the templates looked for; only "Boom" is held.
struct AnimationLoaderScope : IAnimationTemplateSource {
    AnimationLoaderScope() {
        // The name is set before registration, so lookups can match it from the first request.
        boom.SetName(L"Boom");
        qel::SetAnimationTemplateSource(this);
    }
    ~AnimationLoaderScope() override { qel::SetAnimationTemplateSource(nullptr); }
    // Every request is recorded, including repeats and failures. The returned pointer refers to a
    // member of this object, so it is valid only while the loader lives.
    CAnimationTemplate* FindAnimationTemplate(const CString& name) override {
        asked.push_back(name);
        return name == boom.GetName() ? &boom : nullptr;
    }
    CAnimationTemplate* LoadAnimationTemplate(const CString&) override { return nullptr; }
    CAnimationTemplate boom;
    std::vector<CString> asked;
};

TEST(UnitsetServicesTest, LoadImagesCountsTemplatesAndFindsAnimations) {
    UnitsetSetup desc = SmallUnitset();
    // "Boom" appears twice to show that repeated targets are each looked up, and "Missing" covers
    // a template the source does not hold.
    for (const char* target : {"Boom", "Missing", "Boom"})
        desc.templates[1].animations.push_back({"Cannon", "0.5", "Fire", "", target, {0.5f}});
    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);
    CSpriteContext context;
    AnimationLoaderScope loader;
    // Declared after the context and loader, so it is destroyed before them and its animation
    // library never outlives the template it points to.
    CUnitset set;
    ASSERT_TRUE(set.LoadFromText(UnitsetText(desc), L"Small.Tester.1.unitset"));  // the text form names pictures

    set.LoadImages();
    // Five unit images move the progress by 100 / 5 = 20 each, after an initial 0.
    EXPECT_EQ(host.Progress(), (std::vector<int>{0, 20, 40, 60, 80, 100}));
    EXPECT_EQ(qel::GetUnitImagesLoaded(), 5);
    EXPECT_EQ(qel::GetUnitImagesTotal(), 5);
    EXPECT_EQ(qel::GetUnitImagesProgressText(), CString(L"Loading Images (5/5)"));
    EXPECT_EQ(context.m_iSprites, 2);
    for (const auto& building : set.GetBuildings()) EXPECT_NE(building->GetSprite(), nullptr);
    // Every attack's animation and the smoke puff are made available.
    EXPECT_EQ(loader.asked, (std::vector<CString>{L"Boom", L"Missing", L"Boom", L"Image-SmokePuff1"}));
    // Comparing addresses shows that the library holds the source's own template, not a copy.
    EXPECT_EQ(set.GetAnimationLibrary().FindTemplate(L"Boom"), &loader.boom);

    // Unloading empties the animation library and drops the sprites, while the buildings
    // themselves stay in the set.
    set.UnloadImages();
    EXPECT_EQ(set.GetAnimationLibrary().GetCount(), 0);
    for (const auto& building : set.GetBuildings()) EXPECT_EQ(building->GetSprite(), nullptr);
    // The host is a local object, so the global pointer must be cleared before it goes out of
    // scope.
    qel::SetHostServices(nullptr);
}

TEST(UnitsetServicesTest, MissingUnitImagesAreListed) {
    qel::test::CImageTestScope scope(qel::test::RepoDataFolder());
    CUnitset installed;
    ASSERT_TRUE(installed.Load(qel::test::RepoDataFolder() + L"/Unitsets/Official 1900-2030.Pellwick.unitset"));
    std::vector<CString> missing;
    // True means that nothing is missing, in which case the list stays empty.
    EXPECT_TRUE(installed.FindMissingUnitImages(missing));
    EXPECT_TRUE(missing.empty());
    EXPECT_EQ(installed.GetUnitImageNames().size(), installed.GetUnitTemplates().size());

    UnitsetSetup desc = SmallUnitset();
    // Borrows an image name known to exist from the installed set, so this template must not be
    // reported.
    desc.templates[0].imageBase = qel::WideToAnsi(installed.GetUnitTemplates()[0]->GetImageBase());
    // A name that climbs out of its folder has to be listed as missing.
    desc.templates[1].imageBase = "..\\Escape";
    CUnitset small;
    LoadSmall(small, desc);
    EXPECT_FALSE(small.FindMissingUnitImages(missing));
    // A fatal check, because the next lines index into the list.
    ASSERT_EQ(missing.size(), 4u);
    EXPECT_EQ(missing[0], CString(L"..\\Escape"));
    EXPECT_EQ(missing[1], CString(L"HeavyTankImage"));
}

TEST(UnitsetServicesTest, InstalledUnitsetsComeFromTheRulesFolder) {
    qel::test::TempDir dir;
    SetUnitsetsFolder(dir.Path());
    qel::test::WriteAll(dir.File(L"Small.Tester.1.unitset"), UnitsetText(SmallUnitset()));
    // An empty root element is enough to be listed, so the list does not depend on a complete set
    // inside the file.
    qel::test::WriteAll(dir.File(L"Alpha.(local).unitset"), "<Unitset></Unitset>");
    qel::test::WriteAll(dir.File(L"notes.txt"), "not a rules set");
    BuildInstalledUnitsetList();
    BuildInstalledUnitsetList();  // a second build replaces the list
    // Resetting the folder leaves the built list intact, as the checks below still read both
    // entries.
    SetUnitsetsFolder(CString());

    const auto& list = GetInstalledUnitsets();
    ASSERT_EQ(list.size(), 2u);
    // Alpha comes first although it was written second, and notes.txt is left out.
    EXPECT_EQ(list[0].m_strFileName, CString(L"Alpha.(local).unitset"));
    EXPECT_EQ(list[1].m_strFileName, CString(L"Small.Tester.1.unitset"));
    EXPECT_TRUE(list[1].m_strAlternativeFileName.IsEmpty());
    // Title and author are the first two dot-separated parts of the file name:
    // "Small.Tester.1.unitset" gives Small and Tester.
    EXPECT_EQ(GetInstalledUnitsetTitle(list[1]), CString(L"Small"));
    EXPECT_EQ(GetInstalledUnitsetAuthor(list[1]), CString(L"Tester"));

    // With the first name empty, title and author both come from the second one.
    CInstalledUnitset record{L"", L"Other.Someone.2.unitset", L""};
    EXPECT_EQ(GetInstalledUnitsetTitle(record), CString(L"Other"));
    EXPECT_EQ(GetInstalledUnitsetAuthor(record), CString(L"Someone"));
    record.m_strFileName = L"First.Writer.unitset";
    EXPECT_EQ(GetInstalledUnitsetTitle(record), CString(L"First"));
    // Once m_strFileName is filled the title follows it, but the author still comes from the other
    // name: Someone, not Writer.
    EXPECT_EQ(GetInstalledUnitsetAuthor(record), CString(L"Someone"));
    EXPECT_TRUE(GetInstalledUnitsetTitle(CInstalledUnitset{}).IsEmpty());
}

TEST(UnitsetServicesTest, AttackRangesAndAttrition) {
    CUnitset set;
    LoadSmall(set);
    const CUnitTemplate* rifleman = set.FindUnitTemplate(L"Rifleman");
    const CUnitTemplate* tank = set.FindUnitTemplate(L"Tank");
    const CUnitTemplate* heavy = set.FindUnitTemplate(L"HeavyTank");
    // Range depends on the target: the same tank reaches 30 against the heavy tank but 5 against
    // the rifleman.
    EXPECT_EQ(set.GetAttackRangeAgainst(tank, heavy), 30.0f);
    EXPECT_EQ(set.GetAttackRangeAgainst(tank, rifleman), 5.0f);
    EXPECT_EQ(set.GetAttackRangeAgainst(rifleman, tank), 0.0f);  // no record

    // The tank hurts infantry; the infantry cannot hurt armour.
    EXPECT_EQ(set.GetAttritionRatio(tank, rifleman), 100.0f);
    EXPECT_EQ(set.GetAttritionRatio(rifleman, tank), 0.0f);
    EXPECT_EQ(set.GetAttritionBalance(tank, rifleman), 100.0f);
    EXPECT_EQ(set.GetAttritionBalance(rifleman, tank), 0.0f);
    EXPECT_FLOAT_EQ(set.GetAttritionRatio(rifleman, rifleman), 1.0f);
    EXPECT_FLOAT_EQ(set.GetAttritionBalance(rifleman, rifleman), 1.0f);

    // The combat layer's estimate takes over once installed.
    qel::SetAttritionRatioFunction([](const CUnitTemplate*, const CUnitTemplate*) { return 2.0f; });
    EXPECT_EQ(set.GetAttritionRatio(rifleman, tank), 2.0f);
    // The function answers 2 in both directions, so the two sides cancel out to a balance of 1.
    EXPECT_EQ(set.GetAttritionBalance(rifleman, tank), 1.0f);
    // The function is global and would otherwise keep answering 2 for later sets.
    qel::SetAttritionRatioFunction(nullptr);
}

}  // namespace
