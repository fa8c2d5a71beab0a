// The resources report over a new game: the money report's rows, ids and
// colours, its trade rows (only running agreements, never of amount 0), an
// object row that closes the report and leaves only that object selected,
// each report's totals differing by the resource bar's figure with the
// sites' and the units' rows among them, an airfield's
// upkeep as the turn charges it, and an unknown resource.
#include <algorithm>
#include <map>

#include "common/CommonStateTestKit.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "rules/AirfieldImprovement.h"
#include "rules/Unitset.h"
#include "server/TradeAgreement.h"
#include "tests/toolkit/DialogTestSupport.h"
#include "ui/ingame/ResourcesDialog2.h"
#include "world/WorldDescPlayer.h"

namespace qel::gui::test::resourcesdialog {
namespace {

std::string Narrow(const CString& s) { return qel::test::Narrow(s); }

std::string Caption(const CBCButton& b) {
    CString text;
    b.GetWindowText(text);
    return Narrow(text);
}

std::vector<std::string> Texts(const CBCButton& b) {
    std::vector<std::string> out;
    for (const auto& t : b.Texts()) out.push_back(Narrow(t->m_strText));
    return out;
}

class ResourcesDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(kit.NewGame(kit.Settings({enumLocalPlayer, enumNoviceAI}, 600), 5));
        kit.state.StopAIThread();
        world = kit.state.GetPlayerWorld(1);
        ASSERT_NE(world, nullptr);
        qel::test::DeliverLastUpdate(*kit.state.GetServerWorld(), *world);
    }
    std::unique_ptr<CResourcesDialog2> Open(const wchar_t* resource) {
        auto dialog = std::make_unique<CResourcesDialog2>(resource);
        EXPECT_TRUE(dialog->CreateModeless(nullptr));
        Pump();
        return dialog;
    }
    void AddAgreement(const wchar_t* name, int state, int moneyToUs, int moneyFromUs) {
        auto agreement = std::make_unique<CTradeAgreement>();
        agreement->m_strName = name;
        agreement->m_nState = state;
        agreement->m_nPartyA = 2;
        agreement->m_nPartyB = 1;
        agreement->PerTurn(CTradeAgreement::enumMoney, 0) = moneyToUs;
        agreement->PerTurn(CTradeAgreement::enumMoney, 1) = moneyFromUs;
        agreement->PerTurn(CTradeAgreement::enumIron, 0) = 1;  // keeps it running
        world->AddTradeAgreement(std::move(agreement));
    }
    // The rows of a column, from its heading down (the description above it left out).
    static std::vector<CBCButton*> Column(CResourcesDialog2& d, int x) {
        std::vector<CBCButton*> out;
        for (size_t i = 2; i < d.m_Controls.size(); ++i)
            if (RectInParent(d.m_Controls[i].get()).left == x) out.push_back(d.m_Controls[i].get());
        return out;
    }
    static bool HasTotal(const std::vector<CBCButton*>& column) {
        return std::any_of(column.begin(), column.end(), [](CBCButton* b) { return Caption(*b) == "Total:"; });
    }

    qel::test::CommonStateKit kit;
    CWorldDescPlayer* world = nullptr;
};

TEST_F(ResourcesDialogTest, MoneyRowsCountFromTenThousandAndAlternateTheirColours) {
    AddAgreement(L"T-running", 4, 7, 0);
    AddAgreement(L"T-waiting", 2, 9, 9);   // not in force: no row
    AddAgreement(L"T-nothing", 4, 0, 0);   // nothing of money either way: no row
    auto dialog = Open(L"Money");
    EXPECT_NE(dialog->m_strDescription.Find(L"Effects:"), -1);

    std::vector<int> ids;
    for (const auto& c : dialog->m_Controls)
        if (c->GetDlgCtrlID() >= 10000 && c->GetDlgCtrlID() <= 20000) ids.push_back(c->GetDlgCtrlID());
    ASSERT_FALSE(ids.empty());
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 10000 + static_cast<int>(i));

    // Production: object rows alternate, then a separator, one trade row, the total of them all.
    const auto production = Column(*dialog, 15);
    ASSERT_GE(production.size(), 4u);
    EXPECT_EQ(Caption(*production[0]), "Production:");
    double sum = 0.0;
    int row = 0;
    int tradeRows = 0;
    for (CBCButton* b : production) {
        if (b->m_nUserData2 != CResourcesDialog2::kObjectRow && b->m_nUserData2 != CResourcesDialog2::kTradeRow)
            continue;
        EXPECT_EQ(b->m_crBackground, row++ % 2 == 0 ? CResourcesDialog2::kEvenRow : CResourcesDialog2::kOddRow);
        sum += std::stod(Texts(*b).back());
        tradeRows += b->m_nUserData2 == CResourcesDialog2::kTradeRow;
    }
    EXPECT_EQ(tradeRows, 1);
    EXPECT_EQ(Caption(*production.back()), "Total:");
    EXPECT_NEAR(std::stod(Texts(*production.back()).back()), sum, 0.11);

    // Consumption: research spending shares the first row colour with the row below it.
    const auto consumption = Column(*dialog, 230);
    ASSERT_GE(consumption.size(), 3u);
    EXPECT_EQ(Caption(*consumption[1]), "Spent on Research");
    EXPECT_EQ(consumption[1]->m_crBackground, CResourcesDialog2::kEvenRow);
    if (consumption[2]->m_nUserData2 == CResourcesDialog2::kObjectRow) {
        EXPECT_EQ(consumption[2]->m_crBackground, CResourcesDialog2::kEvenRow);
    }
    Screenshot("resources-money");

    // A trade row does nothing.
    for (CBCButton* b : production)
        if (b->m_nUserData2 == CResourcesDialog2::kTradeRow) {
            EXPECT_EQ(b->m_strName, L"T-running");
            ClickWindow(b);
            Pump();
        }
    EXPECT_TRUE(dialog->IsWindowVisible());
}

// A city that makes wealth lists it in the money report, though no building
// of it yields money.
TEST_F(ResourcesDialogTest, ACityMakingWealthHasItsMoneyRow) {
    CCity* city = nullptr;
    for (IWorldPoi* poi : world->GetAllObjects())
        if (auto* c = dynamic_cast<CCity*>(poi ? poi->AsPoiObject() : nullptr); c && c->GetOwner() == 1) city = c;
    ASSERT_NE(city, nullptr);
    city->SetProduceWealth(true);
    const float wealth = city->GetMoneyProductionRate(1.0f);
    ASSERT_GT(wealth, 0.0f);
    auto dialog = Open(L"Money");
    const auto production = Column(*dialog, 15);
    auto row = std::find_if(production.begin(), production.end(), [&](CBCButton* b) {
        return b->m_nUserData2 == CResourcesDialog2::kObjectRow && static_cast<int>(b->m_nUserData1) == city->GetId();
    });
    ASSERT_NE(row, production.end());
    EXPECT_NEAR(std::stod(Texts(**row).back()), wealth, 0.051);
}

TEST_F(ResourcesDialogTest, AnObjectRowClosesTheReportAndLeavesOnlyItSelected) {
    for (IWorldPoi* poi : world->GetAllObjects()) poi->SetSelected(true);
    int clicked = 0;
    // The first report that lists one of the nation's objects.
    for (const wchar_t* resource : {L"Money", L"Food", L"Iron", L"Oil"}) {
        ScriptModal([&](CWnd* wnd) {
            auto* dialog = dynamic_cast<CResourcesDialog2*>(wnd);
            ASSERT_NE(dialog, nullptr);
            for (const auto& c : dialog->m_Controls)
                if (c->m_nUserData2 == CResourcesDialog2::kObjectRow) {
                    clicked = static_cast<int>(c->m_nUserData1);
                    ClickWindow(c.get());
                    return;
                }
            dialog->EndDialog(IDCANCEL);
        });
        CResourcesDialog2 dialog(resource);
        const intptr_t result = dialog.DoModal();
        if (clicked) {
            EXPECT_EQ(result, IDOK);
            break;
        }
    }
    ASSERT_NE(clicked, 0) << "the nation's city is in a report";
    for (IWorldPoi* poi : world->GetAllObjects())
        EXPECT_EQ(poi->IsSelected(), poi == world->GetPoi(clicked)) << Narrow(poi->GetName());
}

TEST_F(ResourcesDialogTest, OtherReportsAndAnUnknownResource) {
    for (const wchar_t* resource : {L"Iron", L"Oil", L"Food"}) {
        auto dialog = Open(resource);
        EXPECT_EQ(Caption(*dialog->m_Controls[0]), Narrow(resource));
        EXPECT_TRUE(HasTotal(Column(*dialog, 15)));
        EXPECT_TRUE(HasTotal(Column(*dialog, 230)));
        Screenshot(std::string("resources-") + Narrow(resource));
    }
    auto dialog = Open(L"Gold");
    EXPECT_TRUE(dialog->m_Controls.empty());
    EXPECT_TRUE(dialog->m_btnOpenMarket.IsWindowVisible());
}

// Each report's two totals differ by the figure the resource bar shows, the
// change the next turn brings the stock; the food report still lists its
// improvements and technologies below.
TEST_F(ResourcesDialogTest, EachReportsTotalsDifferByTheBarsFigure) {
    // A site of each good of the nation's yields its amount: a row of its own.
    std::map<CString, std::pair<int, double>> sites;
    int amount = 3;
    for (const wchar_t* good : {L"Gold", L"Iron", L"Oil", L"Food"}) {
        auto site = std::make_unique<CResourceSource>();
        site->SetOwner(1);
        site->SetResourceName(good);
        site->SetResourceAmount(amount);
        site->SetPosition(100.0f + 10.0f * amount, 100.0f);
        const int id = world->AttachObject(std::move(site), 0);
        ASSERT_NE(id, 0);
        sites[good] = {id, amount++};
    }
    world->UpdateNationalSummary();
    for (const wchar_t* resource : {L"Money", L"Iron", L"Oil", L"Food"}) {
        auto dialog = Open(resource);
        auto totalOf = [](const std::vector<CBCButton*>& column) {
            auto total = std::find_if(column.begin(), column.end(), [](CBCButton* b) { return Caption(*b) == "Total:"; });
            return total == column.end() ? std::nan("") : std::stod(Texts(**total).back());
        };
        const double shown = world->GetNationalData().GetNetChangePerTurn().GetValue(resource);
        EXPECT_NEAR(dialog->m_dProductionTotal - dialog->m_dConsumptionTotal, shown, 1e-3) << Narrow(resource);
        EXPECT_NEAR(totalOf(Column(*dialog, 15)) - totalOf(Column(*dialog, 230)), shown, 0.11) << Narrow(resource);
        const auto [siteId, amount] = sites[resource == CString(L"Money") ? CString(L"Gold") : CString(resource)];
        bool siteRow = false;
        for (CBCButton* b : Column(*dialog, 15))
            siteRow |= b->m_nUserData2 == CResourcesDialog2::kObjectRow && b->m_nUserData1 == siteId &&
                       std::stod(Texts(*b).back()) == amount;
        EXPECT_TRUE(siteRow) << Narrow(resource);
    }
    // The units eat: their food is summed by type ("Infantry Units"), beside
    // the cities'.
    {
        auto dialog = Open(L"Food");
        double units = 0.0;
        for (CBCButton* b : Column(*dialog, 230))
            if (const auto texts = Texts(*b); texts.size() >= 2 && texts[texts.size() - 2].ends_with(" Units"))
                units += std::stod(texts.back());
        EXPECT_GT(units, 0.0);
        EXPECT_GT(dialog->m_dConsumptionTotal, units + 0.05) << "the cities eat too";
    }
    auto dialog = Open(L"Food");
    int none = 0, headings = 0;
    for (CBCButton* b : Column(*dialog, 15)) {
        none += Caption(*b) == "  ( none )";
        headings += Caption(*b) == "City Improvements:" || Caption(*b) == "Technology:";
    }
    EXPECT_EQ(headings, 2);
    EXPECT_GE(none, 1) << "a new nation has no farm buildings";
}

// An airfield's upkeep is charged once a tic by the turn server (the
// nation's rate), not at all when it is marked to disband: its iron and oil
// rows say so.
TEST_F(ResourcesDialogTest, AnAirfieldsRowIsWhatTheTurnChargesDisbandingOrNot) {
    CUnitset* unitset = g_pCommonState->GetUnitset();
    ASSERT_NE(unitset, nullptr);
    auto depot = std::make_unique<CAirfieldImprovement>(unitset);
    depot->m_strInternalName = L"Fuel Depot";
    depot->m_strExternalName = L"Fuel Depot";
    depot->m_perTurn.SetValue(L"Iron", -3.0f);
    depot->m_perTurn.SetValue(L"Oil", -2.0f);
    unitset->AddAirfieldImprovement(std::move(depot));
    auto owned = std::make_unique<CAirfield>();
    owned->SetOwner(1);
    owned->SetName(L"Kestrel Field");
    owned->SetPosition(120.0f, 120.0f);
    CAirfield* airfield = owned.get();
    const int id = world->AttachObject(std::move(owned), 0);
    ASSERT_NE(id, 0);
    airfield->AddImprovement(L"Fuel Depot");

    auto rowOf = [&](const wchar_t* resource) {
        auto dialog = Open(resource);
        std::vector<double> rows;
        for (const auto& c : dialog->m_Controls)
            if (c->m_nUserData2 == CResourcesDialog2::kObjectRow && c->m_nUserData1 == id)
                rows.push_back(std::stod(Texts(*c).back()));
        return rows;
    };
    for (auto [resource, upkeep] : {std::pair{L"Iron", 3.0}, std::pair{L"Oil", 2.0}}) {
        EXPECT_EQ(rowOf(resource), std::vector<double>{upkeep}) << Narrow(resource);
        airfield->SetDisband(true);
        ASSERT_TRUE(airfield->IsDisbanding());
        EXPECT_EQ(rowOf(resource), std::vector<double>{}) << Narrow(resource);
        airfield->SetDisband(false);
    }
}

}  // namespace
}  // namespace qel::gui::test::resourcesdialog
