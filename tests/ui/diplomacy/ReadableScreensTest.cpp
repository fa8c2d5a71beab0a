// What a player reads, on screen: a city's hover text, the war question
// before an attack and the city dialog. Every text's pixels stand clearly
// apart from the background they lie on, and no caption shows twice.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "mapview/MapHoverText.h"
#include "objects/City.h"
#include "platform/Mutex.h"
#include "server/WorldDescServer.h"
#include "tests/toolkit/FrameReader.h"
#include "tests/ui/diplomacy/RelationsTestKit.h"
#include "toolkit/BCButton.h"
#include "toolkit/BCTooltip2.h"
#include "ui/diplomacy/DeclareWarDialog.h"
#include "ui/ingame/CityDialog.h"

namespace qel::gui::test {
namespace {

int ReadableLuma(COLORREF c) { return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000; }

// The widest lightness gap between a pixel of the rectangle and its
// background, the colour most of its pixels have.
int TextContrast(const CFrame& frame, const CRect& r) {
    std::map<COLORREF, int> counts;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) ++counts[frame.At(x, y)];
    if (counts.empty()) return 0;
    const COLORREF background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    int widest = 0;
    for (const auto& [colour, n] : counts)
        widest = std::max(widest, std::abs(ReadableLuma(colour) - ReadableLuma(background)));
    return widest;
}

// "Quick Start  Quick Start": the same words twice over.
bool Doubled(const CString& text) {
    const std::wstring s = text.GetString();
    const size_t gap = s.find(L"  ");
    return gap != std::wstring::npos && gap > 0 && s.substr(0, gap) == s.substr(gap + 2);
}

// Every shown label with a caption inside `top`, where it shows: its text
// stands out from its background by at least 100 of 255 in lightness.
void ExpectReadable(CWnd* top, const std::string& what) {
    Pump();
    const CFrame frame;
    int checked = 0;
    EXPECT_FALSE(Doubled(top->WindowText())) << what << ": " << WideToUtf8(top->WindowText());
    std::function<void(CWnd*, CRect)> walk = [&](CWnd* w, CRect clip) {
        for (CWnd* child : w->GetChildren()) {
            if (!child->IsWindowVisible()) continue;
            CRect shown;
            shown.IntersectRect(RectOf(child), clip);
            const CString text = child->WindowText();
            EXPECT_FALSE(Doubled(text)) << what << ": " << WideToUtf8(text);
            auto* label = dynamic_cast<CBCButton*>(child);
            if (label && !text.IsEmpty() && shown.Height() >= 12 && shown.Width() >= 12) {
                EXPECT_GE(TextContrast(frame, shown), 100) << what << ": \"" << WideToUtf8(text) << "\"";
                ++checked;
            }
            if (!shown.IsRectEmpty()) walk(child, shown);
        }
    };
    walk(top, RectOf(top));
    EXPECT_GT(checked, 0) << what;
}

class ReadableScreensTest : public RelationsTest {
protected:
    CCity* OwnCity() {
        qel::test::DeliverLastUpdate(*m_kit->state.GetServerWorld(), *m_world);
        for (IWorldPoi* poi : m_world->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi); city && city->GetOwner() == 1) return city;
        return nullptr;
    }
};

TEST_F(ReadableScreensTest, TheCityHoverTextTheWarQuestionAndTheCityDialogRead) {
    CCity* city = OwnCity();
    ASSERT_NE(city, nullptr);

    // The hover text, made as the map makes it when the pointer rests on the city.
    CWnd frame;
    frame.CreateEx(0, L"Frame", L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1024, 768), nullptr, 0);
    CBCTooltip2 tip;
    ASSERT_TRUE(tip.Create(&frame));
    int width = 0, row = 0;
    {
        qel::ScopedLock lock(m_world->GetMutex());
        AddObjectHoverText(tip, *city, width, row);
    }
    ASSERT_GT(row, 0);
    tip.SetWindowPos(&wndTop, 200, 200, width + 1, row + 2, 0);
    tip.m_ContentPanel.SetWindowPos(nullptr, 0, 0, width - 1, row, SWP_NOMOVE | SWP_NOZORDER);
    tip.ShowWindow(SW_SHOW);
    ExpectReadable(&tip, "city hover text");
    Screenshot("readable_city_hover_text");
    tip.ShowWindow(SW_HIDE);

    // The war question.
    CDeclareWarOrSneakAttackDialog question(L"Name 2");
    ScriptModal([&](CWnd* d) {
        ExpectReadable(d, "Attack?");
        Screenshot("readable_attack_question");
        static_cast<CDialog*>(d)->EndDialog(IDCANCEL);
    });
    question.DoModal();

    // The city dialog, with a queue.
    CCityDialog dialog(city);
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    Pump();
    ExpectReadable(&dialog, "city dialog");
    Screenshot("readable_city_dialog");
    dialog.DestroyWindow();
    tip.DestroyWindow();
    frame.DestroyWindow();
}

}  // namespace
}  // namespace qel::gui::test
