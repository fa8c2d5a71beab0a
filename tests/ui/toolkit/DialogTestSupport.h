// The dialogs' tests read the real interface pictures: the program folder is
// pointed at a folder whose "Data" is the repository's data folder.
#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "tests/platform/gui/GuiTestSupport.h"
#include "ui/toolkit/CustomDialog.h"
#include "ui/toolkit/ImageFile.h"

namespace qel::gui::test {

inline void UseRepositoryPictures() {
    namespace fs = std::filesystem;
    static const std::string folder = [] {
        fs::path data = fs::path(QEL_TEST_FIXTURES).parent_path().parent_path().parent_path().parent_path() / "data";
        fs::path program = fs::temp_directory_path() / ("qel_dialog_program_" + std::to_string(::getpid()));
        fs::create_directories(program);
        std::error_code ec;
        fs::create_directory_symlink(data, program / "Data", ec);
        return program.string();
    }();
    SetProgramFolder(CString(Utf8ToWide(folder)));
}

class DialogTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        UseRepositoryPictures();
    }
    void TearDown() override {
        GuiTest::TearDown();
        SetProgramFolder(CString());
    }
};

// A frame's rectangle in OS-window coordinates.
inline CRect RectOf(CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    return r;
}

// The composed frame read once: probing pixel by pixel is slow.
class CFrameShot {
public:
    CFrameShot() {
        std::string path = (std::filesystem::temp_directory_path() /
                            ("qel_dialog_frame_" + std::to_string(::getpid()) + ".png")).string();
        EXPECT_TRUE(SaveFramePng(path));
        int channels = 0;
        EXPECT_EQ(ReadPngFile(Utf8ToWide(path).c_str(), m_pixels, m_width, m_height, channels), 1);
        m_channels = channels;
        std::filesystem::remove(path);
    }
    COLORREF At(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return CLR_INVALID;
        const uint8_t* p = &m_pixels[(size_t(y) * m_width + x) * m_channels];
        return RGB(p[0], p[1], p[2]);
    }

private:
    std::vector<uint8_t> m_pixels;
    int m_width = 0, m_height = 0, m_channels = 4;
};

}  // namespace qel::gui::test
