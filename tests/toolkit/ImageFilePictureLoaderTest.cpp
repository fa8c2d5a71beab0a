/*
 * Loads the repository's own pictures through the real image-file loader, so a picture it cannot
 * decode fails the suite. A scope object sets the data folder, the loader and a recording host for
 * the length of a test. One test calls the picture loading directly on each file found, the other
 * goes through the unit images and their frames.
 */
#include <gtest/gtest.h>

#include "core/AppEnvironment.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "rules/UnitTemplateImage.h"
#include "support/ProcessFolder.h"
#include "support/TestSupport.h"
#include "toolkit/ImageFilePictureLoader.h"

namespace {

// The repository's data folder, from this suite's source folder (it has no
// fixtures folder of its own for the path to pass through).
CString RepoDataFolder() { return CString(qel::test::RepoDataFolderAbove(QEL_TEST_FIXTURES).string()); }

// Installs the real loader and a recording host with the repository's data folder.
class RealLoaderScope {
public:
    RealLoaderScope() {
        qel::SetDataFolder(RepoDataFolder());
        qel::SetPictureLoader(&m_loader);
        qel::SetHostServices(&m_host);
    }
    // The body runs before the members are destroyed, so the installed pointers are cleared while
    // loader and host still exist.
    ~RealLoaderScope() {
        qel::SetHostServices(nullptr);
        qel::SetPictureLoader(nullptr);
        qel::SetDataFolder(CString());
    }
    CImageFilePictureLoader m_loader;
    qel::CRecordingHostServices m_host;
};

// Appends to out without clearing it, which lets the recursion collect all subfolders in one list.
void ListPictures(const CString& folder, std::vector<CString>& out) {
    for (const CString& name : qel::ListFolder(folder, L"*", true)) {
        const CString path = folder + L"/" + name;
        if (qel::IsDirectory(path))
            ListPictures(path, out);
        else if (name.Right(4) == L".png" || name.Right(4) == L".bmp")
            out.push_back(path);
    }
}

}  // namespace

TEST(ImageFilePictureLoader, EveryPictureOfTheDefaultDataLoads) {
    RealLoaderScope scope;
    std::vector<CString> pictures;
    ListPictures(RepoDataFolder() + L"/Images", pictures);
    // A wrong folder would give an empty list, and the loop below would pass without loading
    // anything.
    ASSERT_GE(pictures.size(), 100u);
    for (const CString& path : pictures) {
        CPicturePixels picture;
        EXPECT_TRUE(qel::LoadPictureFile(path, picture)) << qel::WideToUtf8(path);
    }
    // Starts filled, 3 * 3 * 4 = 36 bytes, so the emptiness check proves that a failed load clears
    // it.
    CPicturePixels missing{3, 3, std::vector<uint8_t>(36)};
    EXPECT_FALSE(qel::LoadPictureFile(RepoDataFolder() + L"/Images/Missing.png", missing));
    EXPECT_TRUE(missing.IsEmpty());
    EXPECT_TRUE(scope.m_host.Boxes().empty());  // the rules code reports on its own
}

TEST(ImageFilePictureLoader, DefaultUnitImagesLoadEveryFrame) {
    RealLoaderScope scope;
    // Removes earlier entries, so the empty log expected at the end speaks for this test alone.
    qel::DeleteFile(GetErrorLogPath());
    int images = 0;
    for (const CString& name : qel::ListFolder(RepoDataFolder() + L"/Images/Units", L"*", true)) {
        if (!qel::IsDirectory(RepoDataFolder() + L"/Images/Units/" + name)) continue;
        SCOPED_TRACE(qel::WideToUtf8(name));
        CUnitTemplateImage image;
        ASSERT_TRUE(image.ReadImageDesc(name));
        EXPECT_FALSE(image.GetPicture().IsEmpty());
        image.LoadSprites();
        for (int r = 0; r < image.GetNumberOfImages(); ++r) EXPECT_TRUE(image.GetFrameSprite(r)->HasPixels()) << r;
        ++images;
    }
    EXPECT_GE(images, 10);
    EXPECT_EQ(qel::test::ReadAll(GetErrorLogPath()), "");
}
