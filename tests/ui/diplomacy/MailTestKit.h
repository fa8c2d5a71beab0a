// What the mail and proposal tests share: a host dialog for a panel, mail
// events made in the world's own way, and reading a button's caption.
#pragma once

#include "objects/GameEvent.h"
#include "server/GameEventsMail.h"
#include "tests/ui/diplomacy/DiplomacyTestKit.h"
#include "toolkit/BCButton.h"

namespace qel::gui::test {

inline CString Caption(CWnd* w) {
    CString text;
    if (w) w->GetWindowText(text);
    return text;
}

inline std::vector<int> Ints(const CIntList& list) { return {list.begin(), list.end()}; }

class MailTest : public DiplomacyTest {
protected:
    void SetUp() override {
        DiplomacyTest::SetUp();
        m_host = std::make_unique<CCustomDialog>();
        m_host->CreateModeless(nullptr);
        m_host->SetWindowPos(nullptr, 0, 0, 700, 600, SWP_NOMOVE | SWP_NOZORDER);
    }
    void TearDown() override {
        m_mails.clear();
        if (m_host && m_host->m_hWnd) m_host->DestroyWindow();
        m_host.reset();
        DiplomacyTest::TearDown();
    }
    // A mail kept alive by the test (not in any world).
    CGameEvent_IMail& NewMail(int sender = 2, const wchar_t* subject = L"Terms") {
        m_mails.push_back(MakeGameEvent<CGameEvent_IMail>());
        auto& mail = static_cast<CGameEvent_IMail&>(*m_mails.back());
        mail.m_nSender = sender;
        mail.m_Addressees.AddSortedFromBack(1);
        mail.SetSubject(subject);
        return mail;
    }
    // A new game of these players (1 shown, the others as given).
    void Restart(const std::vector<int>& kinds) {
        ASSERT_TRUE(m_kit->NewGame(m_kit->Settings(kinds), 5));
        m_kit->state.StopAIThread();
        m_world = m_kit->state.GetPlayerWorld(1);
        ASSERT_NE(m_world, nullptr);
        m_world->m_fMoney = 500.0f;
        m_world->m_fIron = 50.0f;
        m_world->m_fOil = 50.0f;
        m_world->m_fFood = 50.0f;
        m_state->m_pWorld = m_world;
    }
    void SetTurn(int turn) { m_world->SetCurrentTime(static_cast<float>(turn)); }

    std::unique_ptr<CCustomDialog> m_host;
    std::vector<CGameEventRef> m_mails;
};

}  // namespace qel::gui::test
