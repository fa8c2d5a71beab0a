/*
 * Shows a scrolling table with a block for each other player: his attitude, our relations with
 * him, his relations with the rest, and buttons to act on them. Create sets up the fixed header
 * and calls Rebuild, which throws the row controls away and makes them anew from the world that
 * ShownWorld picks. A button carries its player number and an action tag, and OnRowCommand uses
 * these to reach DeclareWar, ToggleSneakAttack or the mail dialog. Declaring war goes out as
 * messages through Send, while the sneak attack setting is written directly into the world.
 */
#include "ui/ingame/ForeignRelationsPlayersWindow.h"

#include <algorithm>

#include "app/CommonState.h"
#include "app/DiplomacyWindows.h"
#include "core/LanguageTable.h"
#include "mapview/images/AppImages.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "server/GameEventsMail.h"
#include "server/TradeAgreement.h"
#include "toolkit/MessageDialogs.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/InGamePictures.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {
constexpr COLORREF kForeignRelationsPlayersWindowWhite = RGB(255, 255, 255);
constexpr COLORREF kRule = RGB(220, 220, 220);
constexpr int kLine = 20;


// The translated text is used as the format string, so an entry used here must contain exactly one
// %s, as the English default does.
CString Formatted(int id, const wchar_t* english, const CString& a) {
    CString s;
    s.Format(GetLanguageText(id, english).GetString(), a.GetString());
    return s;
}

// The same numbers are tested directly in Rebuild, for the names listed and for disabling buttons,
// so a change to this scale has to be made there too.
CString RelationText(int relation) {
    switch (relation) {
        case 4: return GetLanguageText(255, L"Teammate");
        case 3: return GetLanguageText(252, L"Alliance");
        case 2: return GetLanguageText(253, L"Neutral");
        case 1: return GetLanguageText(254, L"War");
        case 0: return L"Undefined";
        default: return L"BadValue";
    }
}

// The upper bounds are exclusive: 0.3 is no longer "Hateful" but "Dislike". The steps differ from
// those of AttitudeColour, so word and colour don't change at the same values.
CString AttitudeWord(float a) {
    if (a < 0.15f) return GetLanguageText(273, L"Strong Hate");
    if (a < 0.3f) return GetLanguageText(274, L"Hateful");
    if (a < 0.45f) return GetLanguageText(275, L"Dislike");
    if (a < 0.55f) return GetLanguageText(253, L"Neutral");
    if (a < 0.7f) return GetLanguageText(276, L"Positive");
    if (a < 0.85f) return GetLanguageText(277, L"Friend");
    return GetLanguageText(278, L"Good Friend");
}

COLORREF AttitudeColour(float a) {
    if (a < 0.2f) return RGB(255, 0, 0);
    if (a < 0.3f) return RGB(255, 80, 0);
    if (a < 0.45f) return RGB(255, 160, 0);
    if (a < 0.6f) return RGB(255, 220, 0);
    if (a < 0.7f) return RGB(210, 220, 0);
    if (a < 0.8f) return RGB(170, 220, 0);
    if (a < 0.9f) return RGB(120, 220, 0);
    return RGB(0, 220, 0);
}

// The on/off mark of the Sneak Attack button (the bundle's check boxes).
CMaskedBitmap* SneakMark(bool on) {
    // The shared check box pictures are preferred, and the skin file is the fallback while the
    // matching one is null. ToggleSneakAttack asks for the old mark again to remove it, so the
    // answer for a state should not change while the table is up.
    if (CMaskedBitmap* mark = on ? g_pCheckedBitmap : g_pUncheckedBitmap) return mark;
    return InGamePicture(on ? L"Data\\Skins\\Default\\Check1.bmp" : L"Data\\Skins\\Default\\Check2.bmp");
}

// Whether an accepted, ongoing agreement of the world carries a map view from a to b.
bool IsSendingMapView(const CWorldDesc& world, int a, int b) {
    for (const auto& item : world.GetTradeAgreements()) {
        const auto* t = dynamic_cast<const CTradeAgreement*>(item.get());
        if (!t || t->m_nState != CTradeAgreement::enumActive) continue;
        // An agreement may name the two players in either order. Flag 0 is party A's map going to
        // B, and flag 1 is B's going to A. With A = 2, B = 5 and just flag 1 set, the answer is
        // true for 5 to 2 and false for 2 to 5.
        if (t->m_nPartyA == a && t->m_nPartyB == b && t->m_bMapView[0]) return true;
        if (t->m_nPartyB == a && t->m_nPartyA == b && t->m_bMapView[1]) return true;
    }
    return false;
}
}  // namespace

CForeignRelationsPlayersWindow::CForeignRelationsPlayersWindow() = default;

CForeignRelationsPlayersWindow::~CForeignRelationsPlayersWindow() {
    // Taken off both lists first, so that neither keeps a pointer to a window being destroyed. The
    // observer is removed only if Create managed to add it.
    UnregisterForeignRelationsTable(this);
    if (m_bObserving)
        if (CMessageManager* manager = GetMessageManager()) manager->RemoveObserver(this);
    // The rows are destroyed while m_wndRows, their parent window, and the button face picture
    // they point to still exist.
    m_RowControls.clear();
}

BOOL CForeignRelationsPlayersWindow::Create(const CRect& rect, CWnd* parent) {
    if (!CGeneralSubWindow2::Create(rect, parent)) return FALSE;
    // The table starts hidden, so whoever creates it has to show it.
    ShowWindow(SW_HIDE);
    const int width = rect.Width(), height = rect.Height();
    m_wndRows.Create(CRect(0, 25, width, 25 + std::max(0, height - 25)), this);
    // Loaded before Rebuild, because the action buttons made there keep pointing at this one
    // member picture.
    m_bmpButtonFace.LoadImageFile(L"Data\\Skins\\Default\\Button-White-100.png", kMagenta, FALSE);
    static const struct {
        int id;
        const wchar_t* text;
        int left, right;
    } kHeaders[4] = {{267, L"Player:", 0, 140},
                     {268, L"Your Relations:", 140, 310},
                     {269, L"Their Foreign Relations:", 310, 530},
                     {270, L"Actions:", 530, 0}};
    for (int i = 0; i < 4; ++i) {
        // A right edge of 0 means "up to the window's edge". The minimum of 531 keeps the last
        // header, which starts at 530, at least one pixel wide in a narrow window.
        const int right = kHeaders[i].right ? kHeaders[i].right : std::max(width, 531);
        m_lblHeaders[i].CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(kHeaders[i].left, 4, right, 24), this);
        m_lblHeaders[i].m_crBackground = RGB(240, 240, 240);
        m_lblHeaders[i].AddText(GetLanguageText(kHeaders[i].id, kHeaders[i].text), 13, 3);
    }
    m_lblSeparator.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 24, std::max(width, 1), 25), this);
    m_lblSeparator.m_crBackground = kRule;
    // Needs m_wndRows, since Rebuild returns early without it. The window is announced as observer
    // and table only after this, when it is complete.
    Rebuild();
    if (CMessageManager* manager = GetMessageManager()) {
        manager->AddObserver(this);
        m_bObserving = true;
    }
    RegisterForeignRelationsTable(this);
    return TRUE;
}

void CForeignRelationsPlayersWindow::LayoutChildren() {
    // A resize can arrive before Create has made the rows window.
    if (!m_wndRows.GetSafeHwnd()) return;
    CRect client;
    GetClientRect(&client);
    m_wndRows.MoveWindow(0, 25, client.Width(), std::max(0, static_cast<int>(client.Height()) - 25));
    m_wndRows.OnViewSizeChanged(client.Width(), std::max(0, static_cast<int>(client.Height()) - 25));
    // Back to the top, so that an old scroll position can't lie beyond the new view.
    m_wndRows.ScrollTo(0, 0);
}

// The local player's world comes first. Without one, the first of the player worlds is shown, and
// null means there is nothing to show; the callers check for that.
CWorldDescPlayer* CForeignRelationsPlayersWindow::ShownWorld() const {
    if (!g_pCommonState) return nullptr;
    if (CWorldDescPlayer* local = g_pCommonState->GetLocalPlayerWorld()) return local;
    const auto& worlds = g_pCommonState->GetPlayerWorlds();
    return worlds.empty() ? nullptr : worlds.front().get();
}

CBCStatic2* CForeignRelationsPlayersWindow::AddLine(const CString& text, const CRect& rect, COLORREF colour) {
    auto* label = new CBCStatic2;
    // The list takes ownership at once. The returned pointer is good until the next Rebuild clears
    // the list.
    m_RowControls.emplace_back(label);
    CRect shown = rect;
    // Callers give positions within the content, and the scroll offset is taken off here. A
    // control placed without AddLine, such as the action buttons, has to subtract it itself.
    shown.OffsetRect(0, -m_wndRows.m_nScrollY);
    label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, shown, &m_wndRows);
    label->m_crBackground = colour;
    if (!text.IsEmpty()) label->AddText(text, 4, 3);
    return label;
}

void CForeignRelationsPlayersWindow::Rebuild() {
    // Cleared before the early returns, so a table without a world ends up empty and doesn't keep
    // old rows. Pointers to row buttons are invalid from here on.
    m_RowControls.clear();
    m_nBlocks = 0;
    if (!m_wndRows.GetSafeHwnd()) return;
    m_wndRows.SetContentSize(100, 100);
    CWorldDescPlayer* world = ShownWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!world || !settings) return;
    const int local = world->GetOwnPlayer();
    CPlayerRelations& relations = world->GetRelations();
    CRect client;
    m_wndRows.GetClientRect(&client);
    // At least 640, so that the dividing lines reach past the action buttons, which end at x 630.
    const int width = std::max(640, static_cast<int>(client.Width()));
    UINT id = kFirstRowId;
    int y = 5;
    for (const auto& owned : settings->m_Players) {
        const CPlayer& player = *owned;
        const int p = player.m_iNumber;
        // The local player has no block of his own. Defeated and resigned players keep one, with a
        // single status line and no buttons.
        if (p == local) continue;
        ++m_nBlocks;
        const int top = y;
        CBCStatic2* name = AddLine(CString(), CRect(0, top, 120, top + kLine), kForeignRelationsPlayersWindowWhite);
        name->AddText(player.GetName(), 26, 3);
        if (CMaskedBitmap* flag = g_pAppImages ? g_pAppImages->FindFlagBitmap(player.GetFlagName()) : nullptr)
            name->AddImage(flag, 3, 4, kMagenta, FALSE);
        // The lowest edge used so far; each column below can push it down. The divider and the
        // next block are placed from it.
        int bottom = top + kLine;
        if (player.IsEliminatedOrResigned()) {
            AddLine(player.m_bResigned ? GetLanguageText(271, L"Player Resigned") : GetLanguageText(272, L"Player Was Defeated"),
                    CRect(140, top, 260, top + kLine), kForeignRelationsPlayersWindowWhite);
        } else {
            const int relation = world->GetRelation(local, p);
            // The attitude bar is for computer players; a human has none.
            if (!player.IsHuman()) {
                const float a = relations.GetAttitude(p, local);
                CString text;
                // The attitude is a fraction shown as a percentage: 0.5 gives "(50) Neutral". A
                // teammate is called that whatever the number says.
                text.Format(L"(%1.0f) ", static_cast<double>(a * 100.0f));
                text += relation == 4 ? GetLanguageText(255, L"Teammate") : AttitudeWord(a);
                const CString tip = GetLanguageText(279, L"Player's attitude towards you: ") + text;
                const int barTop = top + kLine + 2;
                CBCStatic2* frame = AddLine(CString(), CRect(1, barTop, 90, barTop + 16), RGB(128, 128, 128));
                (void)frame;
                // The x where the coloured part ends. An attitude of 0.5 gives 41; the clamp keeps
                // values outside 0 to 1 within the frame, whose inside runs from 2 to 89.
                const int split = std::clamp(static_cast<int>(a * 82.0f), 2, 89);
                CBCStatic2* filled = AddLine(CString(), CRect(2, barTop + 1, split, barTop + 15), AttitudeColour(a));
                CBCStatic2* rest = AddLine(CString(), CRect(split, barTop + 1, 89, barTop + 15), kForeignRelationsPlayersWindowWhite);
                filled->AddText(text, 2, 0);
                // With the split at 41 the offset is 4 - 41 = -37, so the text starts at 41 - 37 =
                // 4. The coloured label starts at 2 with offset 2, also 4, and the two halves line
                // up as one text.
                rest->AddText(text, 4 - split, 0);  // the same text, continued across the split
                filled->SetTooltipText(tip);
                rest->SetTooltipText(tip);
                bottom = std::max(bottom, barTop + 16);
            }

            // Our relations with him.
            std::vector<CString> ours{RelationText(relation)};
            const bool theySend = IsSendingMapView(*world, p, local);
            const bool weSend = IsSendingMapView(*world, local, p);
            if (theySend && weSend)
                ours.push_back(GetLanguageText(280, L"Sending+Receiving Copy of Map"));
            else if (theySend)
                ours.push_back(GetLanguageText(281, L"Sending Copy of Map"));
            else if (weSend)
                ours.push_back(GetLanguageText(282, L"Receiving Copy of Map"));
            // An end turn of 0 or less means there is no pact.
            if (const int pact = relations.GetNonAggressionPactEndTurn(local, p); pact > 0) {
                CString text;
                text.Format(GetLanguageText(283, L"Non-Aggression Pact (Turn %d)").GetString(), pact);
                ours.push_back(text);
            }
            if (relations.HasOngoingTrade(local, p)) ours.push_back(GetLanguageText(284, L"Ongoing Trade"));
            for (size_t i = 0; i < ours.size(); ++i) {
                const int lineTop = top + static_cast<int>(i) * kLine;
                // The first line is the relation itself and stays narrow; the further lines use
                // the column's full width up to 310.
                AddLine(ours[i], CRect(140, lineTop, i == 0 ? 260 : 310, lineTop + kLine), kForeignRelationsPlayersWindowWhite);
            }
            bottom = std::max(bottom, top + static_cast<int>(ours.size()) * kLine);

            // His relations with everybody else still in the game.
            CString teammates, allies, wars;
            int teammateCount = 0, allyCount = 0, warCount = 0;
            auto append = [](CString& list, int& count, const CString& nameText) {
                // The comma goes in front of every name but the first: two names give "A, B" and a
                // count of 2.
                if (count++) list += L", ";
                list += nameText;
            };
            for (const auto& other : settings->m_Players) {
                const int q = other->m_iNumber;
                // The local player is not skipped, so he appears in the lists of those he is
                // allied or at war with. Neutral relations are not listed.
                if (q == p || other->IsEliminatedOrResigned()) continue;
                switch (world->GetRelation(p, q)) {
                    case 4: append(teammates, teammateCount, other->GetName()); break;
                    case 3: append(allies, allyCount, other->GetName()); break;
                    case 1: append(wars, warCount, other->GetName()); break;
                    default: break;
                }
            }
            auto summary = [](int countedId, const wchar_t* counted, int noneId, const wchar_t* none, int count,
                              const CString& names) {
                // Nobody in a group takes a separate text without placeholders, so no empty list
                // of names follows a colon.
                if (count == 0) return GetLanguageText(noneId, none);
                CString text;
                text.Format(GetLanguageText(countedId, counted).GetString(), count, names.GetString());
                return text;
            };
            const CString theirs[3] = {
                summary(286, L"Teammates (%d): %s", 285, L"Teammates (0)", teammateCount, teammates),
                summary(288, L"Alliance (%d): %s", 287, L"Alliance (0)", allyCount, allies),
                summary(290, L"War (%d): %s", 289, L"War (0)", warCount, wars)};
            for (int i = 0; i < 3; ++i)
                AddLine(theirs[i], CRect(310, top + i * kLine, 530, top + (i + 1) * kLine), kForeignRelationsPlayersWindowWhite);
            bottom = std::max(bottom, top + 3 * kLine);

            // Actions.
            static const struct {
                int id;
                const wchar_t* text;
                const wchar_t* tag;
            } kActions[3] = {{291, L"Declare War", L"DeclareWar"},
                             {292, L"Sneak Attack", L"SneakAttack"},
                             {293, L"Send Message", L"SendMessage"}};
            for (int i = 0; i < 3; ++i) {
                auto* button = new CDeferredRowButton;
                m_RowControls.emplace_back(button);
                const int buttonTop = top + i * 30 - m_wndRows.m_nScrollY;
                // Ids are given out in order, three for each player still in the game, and start
                // again with every Rebuild. They don't identify a player; the user data set below
                // does.
                button->Create(GetLanguageText(kActions[i].id, kActions[i].text), WS_CHILD | WS_VISIBLE,
                               CRect(530, buttonTop, 630, buttonTop + 26), &m_wndRows, id++);
                button->m_strName = kActions[i].tag;
                button->m_nUserData1 = p;
                button->m_crBackground = kForeignRelationsPlayersWindowWhite;
                button->m_nAlignment = 6;
                button->AddImage(&m_bmpButtonFace, 0, 0, kMagenta, FALSE);
                // Declaring war and sneak attacks make no sense against someone already at war
                // with us or a teammate. Send Message stays available.
                if (i < 2 && (relation == 1 || relation == 4)) button->EnableWindow(FALSE);
                // The on/off mark is left out during war. m_nUserData2 repeats its state, and
                // ToggleSneakAttack has to keep both in step.
                if (i == 1 && relation != 1) {
                    const bool on = world->IsSneakAttackAllowed(p);
                    button->AddImage(SneakMark(on), 8, 8, kMagenta, FALSE);
                    button->m_nUserData2 = on ? 1 : 0;
                    button->m_nAlignment = 2;
                    button->m_nCaptionX = 20;
                }
            }
            // The third button ends at 2 * 30 + 26 = 86 below the top. For a block starting at y 5
            // that is 91, so the divider is at 93 and the next block starts at 99.
            bottom = std::max(bottom, top + 2 * 30 + 26);
        }
        AddLine(CString(), CRect(0, bottom + 2, width, bottom + 3), kRule);
        y = bottom + 3 + 5;
    }
    m_wndRows.SetContentSize(100, y);
}

// Finds a button by player number and tag. Null for the local player and for those out of the
// game, as they have no buttons.
CBCButton* CForeignRelationsPlayersWindow::FindAction(int player, const CString& tag) const {
    for (const auto& control : m_RowControls)
        if (auto* button = dynamic_cast<CDeferredRowButton*>(control.get()))
            if (button->m_nUserData1 == player && button->m_strName == tag) return button;
    return nullptr;
}

void CForeignRelationsPlayersWindow::OnChildCommand(UINT id) {
    // Tested before the row range, so the refresh command can't be mistaken for a button.
    if (id == kForeignRelationsRefreshCommand) {
        Rebuild();
        return;
    }
    if (id >= kFirstRowId && id <= 20000) {
        OnRowCommand(id);
        return;
    }
    CGeneralSubWindow2::OnChildCommand(id);
}

void CForeignRelationsPlayersWindow::OnRowCommand(UINT id) {
    CDeferredRowButton* button = nullptr;
    for (const auto& control : m_RowControls)
        if (auto* row = dynamic_cast<CDeferredRowButton*>(control.get()); row && row->GetDlgCtrlID() == static_cast<int>(id))
            button = row;
    // The id may belong to a button that a Rebuild has since removed; then nothing happens.
    if (!button) return;
    const int player = static_cast<int>(button->m_nUserData1);
    if (button->m_strName == L"DeclareWar")
        DeclareWar(player);
    else if (button->m_strName == L"SneakAttack")
        ToggleSneakAttack(*button, player);
    else if (button->m_strName == L"SendMessage")
        GetDiplomacyDialogs().WriteMail(this, player);
}

void CForeignRelationsPlayersWindow::Send(CMessage2& message) {
    // A sender set from outside replaces the message manager entirely. With neither of them the
    // message is dropped without notice.
    if (m_pfnSend) {
        m_pfnSend(message);
    } else if (CMessageManager* manager = GetMessageManager()) {
        manager->SendMessage2(message);
    }
}

void CForeignRelationsPlayersWindow::DeclareWar(int player) {
    CWorldDescPlayer* world = ShownWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    if (!world || !settings || settings->m_bPermanentWar) return;  // diplomacy is fixed
    const CPlayer* own = world->GetPlayer();
    const CPlayer* target = settings->FindPlayer(player);
    if (!own || !target) return;
    // The scenario's ban is explained to the user, unlike permanent war above, which returns
    // silently.
    if (own->m_bCannotDeclareWar) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"), GetLanguageText(294, L"Scenario Restrictions prevent you from declaring war."),
                           false, this);
        box.DoModal();
        return;
    }
    CWarningDialog confirm(0, GetLanguageText(296, L"Confirmation"),
                           Formatted(295, L"Are you sure you want to declare war on %s?", target->GetName()), true, this);
    if (confirm.DoModal() != IDOK) return;

    CGameEventRef ref = MakeGameEvent<CGameEvent_IMail>();
    auto& mail = static_cast<CGameEvent_IMail&>(*ref);
    mail.m_nSender = own->m_iNumber;
    // The announcement goes to every other player in the settings, the target included, and not
    // just to the two sides.
    for (const auto& other : settings->m_Players)
        if (other->m_iNumber != own->m_iNumber) mail.m_Addressees.AddTail(other->m_iNumber);
    mail.SetSubject(GetLanguageText(297, L"Declaration of War against ") + target->GetName());
    CString text;
    text.Format(GetLanguageText(82, L"%s has declared war on %s.").GetString(), own->GetName().GetString(),
                target->GetName().GetString());
    mail.SetText(text);
    // The mail hands its messages to Send, so they take the same route as the declaration below.
    mail.Send(*world, [this](CMessage2& message) { Send(message); });

    CMessage2_DeclareWarMessage declaration;
    // The declaration names its sender by message target id but its target by player number,
    // whereas the mail above uses player numbers for both. The two kinds of number are not
    // interchangeable.
    declaration.SetSender(own->m_iMessageTargetId);
    declaration.m_iTargetPlayer = player;
    declaration.AddServerTarget();
    // The relation is not changed here. The server is told, and the table shows the war once the
    // world has it and Rebuild runs.
    Send(declaration);
}

void CForeignRelationsPlayersWindow::ToggleSneakAttack(CBCButton& button, int player) {
    CWorldDescPlayer* world = ShownWorld();
    const CWorldBuildDesc* settings = world ? world->GetSettings() : nullptr;
    const CPlayer* own = world ? world->GetPlayer() : nullptr;
    const CPlayer* target = settings ? settings->FindPlayer(player) : nullptr;
    if (!own || !target) return;
    if (own->m_bCannotDeclareWar) {
        CWarningDialog box(0, GetLanguageText(53, L"Error"),
                           GetLanguageText(298, L"Scenario Restrictions prevent you from making sneak attacks."), false, this);
        box.DoModal();
        return;
    }
    // The new state is derived from the world and not from the button, so a button that is out of
    // date can't turn the setting the wrong way.
    const bool on = !world->IsSneakAttackAllowed(player);
    world->SetSneakAttackAllowed(player, on);
    // The old mark comes off before the new one goes on at the same spot; otherwise the button
    // would carry both. The button is changed in place, so no Rebuild is needed.
    button.RemoveImage(SneakMark(!on));
    button.AddImage(SneakMark(on), 8, 8, kMagenta, FALSE);
    button.m_nUserData2 = on ? 1 : 0;
    button.Invalidate(FALSE);
    const CString message =
        on ? Formatted(299, L"Sneak Attacks are now turned on against %s.\n", target->GetName()) +
                 GetLanguageText(300, L"You may give your units orders to attack.")
           : Formatted(301, L"Sneak Attacks are now turned off against %s.\n", target->GetName()) +
                 GetLanguageText(302, L"Your units will not engage in combat with this player.");
    CWarningDialog box(1, GetLanguageText(52, L"Notification"), message, false, this);
    box.DoModal();
}
