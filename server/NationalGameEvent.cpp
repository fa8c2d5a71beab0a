/*
 * Turns nation-level events such as treaties, wars, teams and eliminations into stream data,
 * messages, world changes and news lines. RegisterNationalGameEvents must run before a message can
 * be read, because it tells the object reader which creator belongs to which header. On the
 * sending side an event gets a recipient mask, and Send wraps it in a record; on the receiving
 * side the record reads it back and ExecuteNationalGameEvent adds it to the world and applies it.
 * AddNewsLine is a separate, later step that changes no relations. The added, applied and sent
 * marks belong to one event object, so a second world needs a clone.
 */
#include "server/NationalGameEvent.h"

#include <random>
#include <typeinfo>

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/LanguageTable.h"
#include "core/ObjectReader.h"
#include "net/Message.h"
#include "net/MessageKinds.h"
#include "net/MessageManager.h"
#include "objects/GameEventRegistry.h"
#include "objects/PoiObjectState.h"
#include "server/GameEventsMail.h"
#include "platform/HostServices.h"
#include "world/ChatRecords.h"
#include "world/Player.h"
#include "world/PlayerRelations.h"
#include "world/SaveReading.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"
#include "world/WorldDescPlayer.h"
#include "world/WorldServices.h"

namespace {

// Relation states.
constexpr int kEventWar = 1;
constexpr int kNeutral = 2;
// The numeric order matters: Allies compares with less-than, so a new state placed between these
// values would change which relations an alliance replaces.
constexpr int kEventAlliance = 3;
constexpr int kTeammate = 4;

// Gives null when the world has no settings or the number is 0 or below, so number 0, which stands
// for the server in recipient masks and message lines, is not looked up as a player.
CPlayer* FindEventPlayer(const CWorldDesc& world, int player) {
    const CWorldBuildDesc* settings = world.GetSettings();
    return settings && player > 0 ? settings->FindPlayer(player) : nullptr;
}

// An unknown player gives an empty name, so text can be built without a null check; callers that
// must not show a gap test FindEventPlayer first.
CString NameOf(const CWorldDesc& world, int player) {
    const CPlayer* entry = FindEventPlayer(world, player);
    return entry ? entry->GetName() : CString();
}

// Gates the news lines and the screen refresh, so a world that is not on screen still carries its
// events out but stays silent.
bool IsShown(const CWorldDesc& world) { return GetWorldServices().IsShownWorld(&world); }

// "Turn %d" shows the event's time plus 0.1, truncated.
int TurnOf(float time) {
    // Time 2.95 becomes 3.05 and shows turn 3, while 2.5 becomes 2.6 and shows turn 2.
    const double t = static_cast<double>(time) + 0.1;
    // Converting a double outside the int range is undefined, so such times show turn 0; a NaN
    // fails both comparisons and ends there too.
    return t > -2.0e9 && t < 2.0e9 ? static_cast<int>(t) : 0;
}

CString Text(int id, const wchar_t* english) { return GetLanguageText(id, CString(english)); }

// A line in the player's own list of event messages.
void AddApplyLine(CWorldDesc& world, int sender, int kind, const CString& text) {
    // The line is allocated because the world takes ownership of it, unlike the local one in
    // ShowNews.
    auto line = std::make_unique<CInstantMessageLine>();
    line->m_iSender = sender;
    line->m_iKind = kind;
    line->m_strText = text;
    world.AddEventMessage(std::move(line));
}

// A news line on the game screen.
void ShowNews(int sender, const CString& text) {
    // This line is gone when the function returns, so the service has to take what it needs during
    // the call.
    CInstantMessageLine line;
    line.m_iSender = sender;
    line.m_iKind = 4;
    line.m_strText = text;
    GetWorldServices().ShowMessageLine(line);
}

// A byte version marker after a class-id header is read and ignored.
void SkipHeaderAndByte(CByteStream& stream, int classId) {
    // Used by the kinds whose Write puts a 1 after the class id; leaving that byte unread would
    // shift each later field by one.
    SkipClassId(stream, classId);
    (void)stream.GetByte();
}

// Starts with an empty record, whose Read then fills in the event.
std::unique_ptr<CMessageRecord> MakeRecord() { return std::make_unique<CNationalGameEventRecord>(); }

}  // namespace

// ---------------------------------------------------------------------------
// The base

void CNationalGameEvent::AddToWorld(CWorldDesc& world) {
    // A second pass would wrap the same object in another unique_ptr and delete it twice. The mark
    // is not tied to a world: once added anywhere, the event joins no other list.
    if (m_bAdded) return;
    m_bAdded = true;
    AddRef();  // the world's reference, dropped only by deleting the event with its list
    world.AddNationalEvent(std::unique_ptr<INationalGameEvent>(this));
}

// Rebuilds the mask from zero, so earlier recipients are lost and null settings leave nobody.
// Players 1 and 3 give binary 1010, that is 10. Numbers outside 1 to 31 are left out, as they have
// no bit of their own in the 32-bit mask.
void CNationalGameEvent::SetRecipientsAll(const CWorldBuildDesc* settings) {
    m_uRecipients = 0;
    if (!settings) return;
    for (const auto& entry : settings->m_Players)
        if (entry && entry->m_iNumber > 0 && entry->m_iNumber < 32) m_uRecipients |= 1u << entry->m_iNumber;
}

// The server bit has to come second because SetRecipientsAll clears the mask: players 1 and 3 give
// 10, then 11. With null settings the server alone remains.
void CNationalGameEvent::SetRecipientsAllAndServer(const CWorldBuildDesc* settings) {
    SetRecipientsAll(settings);
    m_uRecipients |= 1u;
}

// Supplies the program's message manager as the sink; the choice of targets and the marking happen
// in the overload below.
void CNationalGameEvent::Send(int senderTargetId) {
    Send(senderTargetId, [](CMessage2& message) {
        if (CMessageManager* manager = GetMessageManager()) manager->SendMessage2(message);
    });
}

// Can be called repeatedly: recipients already marked are skipped, while one that had no target id
// earlier is tried again. The message is a local object, so the sink must be done with it, or have
// copied it, by the time it returns.
void CNationalGameEvent::Send(int senderTargetId, const std::function<void(CMessage2&)>& sink) {
    CMessage2_NationalGameEvent message;
    message.SetSender(senderTargetId);
    // Walks the bits of the recipient mask; n = 0 is the server, the others are player numbers.
    for (int n = 0; n < 32; ++n) {
        if (!IsRecipient(n) || IsSentTo(n)) continue;
        // Id 0 would address every target: a recipient without one stays unsent.
        const int32_t target = PlayerToTargetId(n);
        if (target <= 0) continue;
        message.AddTarget(target);
        MarkSentTo(n);
    }
    if (message.GetTargets().empty()) return;
    // The record shares this very event through a counted reference. A separate copy comes from
    // CNationalGameEventRecord::Duplicate.
    CGameEventRef self(this);
    message.m_pRecord = std::make_unique<CNationalGameEventRecord>(self);
    if (sink) sink(message);
}

// The added, applied and sent marks are left out on purpose of this copy, so a clone can be added,
// applied and sent on its own. Without recipients its mask stays 0 until somebody sets it.
void CNationalGameEvent::CopyBaseTo(CNationalGameEvent& copy, bool withRecipients) const {
    copy.m_fTime = m_fTime;
    if (withRecipients) copy.m_uRecipients = m_uRecipients;
}

// ---------------------------------------------------------------------------
// Treaties

void CNationalGameEvent_Treaty::Write(CByteStream& stream) const {
    // Texts() supplies the id of the actual kind, so one body serves the four treaties. Read has
    // to take the fields in exactly this order.
    stream.WriteClassId(Texts().classId);
    stream.WriteByte(1);
    stream.WriteInt32(m_iFirst);
    stream.WriteInt32(m_iSecond);
    WriteBase(stream);
}

void CNationalGameEvent_Treaty::Read(CByteStream& stream) {
    // The class id is still in the stream when the object reader's creator calls Read, so it has
    // to be passed over here. Texts() is usable because the creator calls Read on a fully
    // constructed object.
    SkipHeaderAndByte(stream, Texts().classId);
    m_iFirst = stream.GetInt32();
    m_iSecond = stream.GetInt32();
    ReadBase(stream);
}

void CNationalGameEvent_Treaty::Apply(CWorldDesc& world) {
    // The server sets relations itself when it raises a treaty.
    if (!world.IsPlayerWorld()) return;
    // The message line needs a shown world and two known players; the relation below is changed
    // even when no line is added.
    const STexts& texts = Texts();
    if (IsShown(world) && FindEventPlayer(world, m_iFirst) && FindEventPlayer(world, m_iSecond))
        AddApplyLine(world, texts.firstIsSender ? m_iFirst : 0, texts.applyKind,
                     FormatString(Text(texts.applyId, texts.applyText).GetString(), NameOf(world, m_iFirst),
                                  NameOf(world, m_iSecond)));
    CPlayerRelations& relations = world.GetRelations();
    const int relation = relations.GetRelation(m_iFirst, m_iSecond);
    // The kind's own function maps the old relation to the new one, and an unchanged value skips
    // the write. A peace agreement turns 1 (war) into 2 (neutral) but leaves 3 (alliance) alone.
    const int changed = texts.newRelation(relation);
    if (changed != relation) relations.SetRelation(m_iFirst, m_iSecond, changed);
}

void CNationalGameEvent_Treaty::AddNewsLine(CWorldDesc& world) {
    if (!IsShown(world) || !FindEventPlayer(world, m_iFirst) || !FindEventPlayer(world, m_iSecond)) return;
    const STexts& texts = Texts();
    // The first argument must fit the placeholder in this text: a double for %0.2f, an int for %d.
    // At time 3.25 a sneak attack reads "Turn 3.25" and a peace agreement "Turn 3". A text from
    // the language table has to keep the same placeholders in the same order.
    const CString format = Text(texts.newsId, texts.newsText);
    // The sneak attack shows the time itself, the others the turn.
    const CString text = texts.classId == ClassId::CNationalGameEvent_SneakAttack
                             ? FormatString(format.GetString(), static_cast<double>(m_fTime), NameOf(world, m_iFirst),
                                            NameOf(world, m_iSecond))
                             : FormatString(format.GetString(), TurnOf(m_fTime), NameOf(world, m_iFirst),
                                            NameOf(world, m_iSecond));
    ShowNews(texts.firstIsSender ? m_iFirst : 0, text);
}

void CNationalGameEvent_Treaty::CopyFrom(const CNationalGameEvent& other) {
    // The cast alone would accept a different treaty, since the four kinds share their fields; the
    // typeid test stops an alliance from being copied into a peace agreement. On a mismatch
    // nothing changes. Recipients are not copied.
    const auto* treaty = dynamic_cast<const CNationalGameEvent_Treaty*>(&other);
    if (!treaty || typeid(*treaty) != typeid(*this)) return;
    m_fTime = treaty->m_fTime;
    m_iFirst = treaty->m_iFirst;
    m_iSecond = treaty->m_iSecond;
}

namespace {
// Ends a war and nothing more: 1 becomes 2, and any other relation is kept, so allies who sign
// stay allies.
int EndsWar(int relation) { return relation == kEventWar ? kNeutral : relation; }
// Raises anything below 3 to an alliance but does not lower teammates, who stay at 4.
int Allies(int relation) { return relation < kEventAlliance ? kEventAlliance : relation; }
// Ignores the old relation, so even an alliance or a team bond turns into war.
int War(int) { return kEventWar; }
}  // namespace

// The values are positional and follow STexts: class id; id, text and kind of the line added by
// Apply; id and text of the news line; the relation function; whether the first player is the
// sender. In both texts the first %s is m_iFirst.
const CNationalGameEvent_Treaty::STexts CNationalGameEvent_PeaceAgreement::kTexts{
    ClassId::CNationalGameEvent_PeaceAgreement, 314, L"Peace Agreement signed between %s and %s", 6, 315,
    L"Turn %d | Peace Agreement signed between %s and %s", &EndsWar, false};

const CNationalGameEvent_Treaty::STexts CNationalGameEvent_AllianceFormed::kTexts{
    ClassId::CNationalGameEvent_AllianceFormed, 310, L"Alliance formed between %s and %s", 4, 311,
    L"Turn %d | Alliance formed between %s and %s", &Allies, false};

// The one kind with the last flag set: the attacker's number goes out as the sender, where the
// other treaties send 0.
const CNationalGameEvent_Treaty::STexts CNationalGameEvent_SneakAttack::kTexts{
    ClassId::CNationalGameEvent_SneakAttack, 316, L"%s sneak-attacked %s", 8, 317,
    L"Turn %0.2f | %s sneak-attacked %s", &War, true};

// Shares EndsWar with the peace agreement, so between neutral players it changes no relation and
// leaves only its message lines.
const CNationalGameEvent_Treaty::STexts CNationalGameEvent_NonAggressionPact::kTexts{
    ClassId::CNationalGameEvent_NonAggressionPact, 312, L"Non-Aggression Pact signed between %s and %s", 6, 313,
    L"Turn %d | Non-Aggression Pact signed between %s and %s", &EndsWar, false};

// ---------------------------------------------------------------------------
// Declarations

void CGameEvent_PlayerDeclaration::Write(CByteStream& stream) const {
    // No version byte follows the class id here, unlike the treaties, which is why Read uses
    // SkipClassId alone.
    stream.WriteClassId(ClassId::CGameEvent_PlayerDeclaration);
    stream.WriteInt32(m_iKind);
    stream.WriteInt32(m_iDeclaring);
    stream.WriteInt32(m_iTarget);
    WriteBase(stream);
}

void CGameEvent_PlayerDeclaration::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEvent_PlayerDeclaration);
    m_iKind = stream.GetInt32();
    m_iDeclaring = stream.GetInt32();
    m_iTarget = stream.GetInt32();
    ReadBase(stream);
}

CGameEventRef CGameEvent_PlayerDeclaration::Clone() const {
    CGameEventRef copy = MakeGameEvent<CGameEvent_PlayerDeclaration>();
    auto& declaration = static_cast<CGameEvent_PlayerDeclaration&>(*copy);
    // Recipients stay behind, so whoever sends the clone sets them first.
    CopyBaseTo(declaration, false);
    declaration.m_iKind = m_iKind;
    declaration.m_iDeclaring = m_iDeclaring;
    declaration.m_iTarget = m_iTarget;
    return copy;
}

void CGameEvent_PlayerDeclaration::Apply(CWorldDesc& world) {
    // Makes a repeated call harmless. ExecuteNationalGameEvent clears the mark first, so an event
    // arriving in a message still takes effect.
    if (m_bApplied) return;
    m_bApplied = true;
    const CPlayer* declaring = FindEventPlayer(world, m_iDeclaring);
    // A declaring player missing from the settings does not stop the war, as the null entry passes
    // the defeat test; a defeated one does. Numbers below 1 and kinds other than 1 also end here,
    // with the event already marked as applied.
    if (m_iDeclaring < 1 || m_iTarget < 1 || (declaring && declaring->m_bDefeated) || m_iKind != 1) return;
    // War is entered in both directions, so neither side keeps its old relation towards the other.
    world.SetRelation(m_iDeclaring, m_iTarget, kEventWar);
    world.SetRelation(m_iTarget, m_iDeclaring, kEventWar);
    if (world.IsPlayerWorld() && declaring && FindEventPlayer(world, m_iTarget))
        AddApplyLine(world, m_iDeclaring, 8,
                     FormatString(Text(659, L"%s has declared war on %s").GetString(), NameOf(world, m_iDeclaring),
                                  NameOf(world, m_iTarget)));
    if (IsShown(world)) GetWorldServices().PostForeignRelationsRefresh();
}

void CGameEvent_PlayerDeclaration::AddNewsLine(CWorldDesc& world) {
    // Defeat is tested again when the line is due, so a player who was defeated after declaring
    // war gets no news line.
    const CPlayer* declaring = FindEventPlayer(world, m_iDeclaring);
    if (!IsShown(world) || !declaring || declaring->m_bDefeated || m_iKind != 1 || !FindEventPlayer(world, m_iTarget))
        return;
    ShowNews(m_iDeclaring, FormatString(Text(660, L"Turn %d | %s Declared War on %s").GetString(), TurnOf(m_fTime),
                                        NameOf(world, m_iDeclaring), NameOf(world, m_iTarget)));
}

// ---------------------------------------------------------------------------
// Foreign relations (older saves)

void CGameEvent_ForeignRelations::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEvent_ForeignRelations);
    // The count is trusted only when both tables hold count times count cells: 3 players need 9 in
    // each. Otherwise 0 is written, which keeps the loops inside the tables and gives the reader a
    // valid empty one.
    const int n = m_Relations.size() == m_Attitudes.size() &&
                          m_Relations.size() == static_cast<size_t>(m_iCount) * static_cast<size_t>(m_iCount)
                      ? m_iCount
                      : 0;
    stream.WriteInt32(n);
    // i outer, j inner; cell i + j * n.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // With n = 3, i = 1 and j = 2 this is cell 7. The stream therefore holds the cells in
            // the order 0, 3, 6, 1, 4, 7, 2, 5, 8, and Read must loop the same way.
            const size_t cell = static_cast<size_t>(i + j * n);
            stream.WriteByte(m_Relations[cell]);
            stream.WriteFloat(m_Attitudes[cell]);
        }
    WriteBase(stream);
}

void CGameEvent_ForeignRelations::Read(CByteStream& stream) {
    SkipClassId(stream, ClassId::CGameEvent_ForeignRelations);
    m_iCount = stream.GetInt32();
    m_Relations.clear();
    m_Attitudes.clear();
    // The limit of 11 is tested before the multiplication, so the product is at most 605 and
    // cannot overflow. Each cell takes 5 bytes, one for the relation and four for the attitude, so
    // 3 players need 45. Checking this first avoids sizing the tables from a bad count.
    if (stream.HasOverrun() || m_iCount < 0 || m_iCount > kMaxPlayers ||
        m_iCount * m_iCount * 5 > stream.GetRemaining()) {
        m_iCount = 0;
        stream.SetOverrun();
        return;
    }
    const size_t cells = static_cast<size_t>(m_iCount) * static_cast<size_t>(m_iCount);
    m_Relations.resize(cells);
    m_Attitudes.resize(cells);
    // i outer, j inner; cell i + j * n.
    for (int i = 0; i < m_iCount; ++i)
        for (int j = 0; j < m_iCount; ++j) {
            const size_t cell = static_cast<size_t>(i + j * m_iCount);
            m_Relations[cell] = stream.GetByte();
            m_Attitudes[cell] = stream.GetFloat();
        }
    ReadBase(stream);
}

CGameEventRef CGameEvent_ForeignRelations::Clone() const {
    CGameEventRef copy = MakeGameEvent<CGameEvent_ForeignRelations>();
    auto& relations = static_cast<CGameEvent_ForeignRelations&>(*copy);
    CopyBaseTo(relations, false);
    relations.m_iCount = m_iCount;
    relations.m_Relations = m_Relations;
    relations.m_Attitudes = m_Attitudes;
    return copy;
}

void CGameEvent_ForeignRelations::Apply(CWorldDesc& world) {
    // The table overwrites current relations, so applying it again later would undo changes made
    // since; the mark prevents that.
    if (m_bApplied) return;
    m_bApplied = true;
    CPlayerRelations& relations = world.GetRelations();
    // Cell i + j * n is row i, column j of the world's matrices.
    for (int i = 0; i < m_iCount; ++i)
        for (int j = 0; j < m_iCount; ++j) {
            const size_t cell = static_cast<size_t>(i + j * m_iCount);
            relations.SetRelation(i, j, m_Relations[cell]);
            relations.SetAttitude(i, j, m_Attitudes[cell]);
        }
}

// ---------------------------------------------------------------------------
// Teams

void CNationalGameEventTeamFormed::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CNationalGameEventTeamFormed);
    stream.WriteByte(1);
    stream.WriteAnsiString(m_strTeamId);
    stream.WriteAnsiString(m_strTeamName);
    qel::save::WriteInts(stream, m_Members);
    WriteBase(stream);
}

void CNationalGameEventTeamFormed::Read(CByteStream& stream) {
    (void)stream.GetStringA();
    (void)stream.GetByte();
    // The tag and the version byte have just been passed over; from here the order is that of
    // Write.
    stream.ReadAnsiString(m_strTeamId);
    stream.ReadAnsiString(m_strTeamName);
    // After a failed member list the stream position means nothing, so the base fields are left
    // unread.
    if (!qel::save::ReadInts(stream, m_Members)) return;
    ReadBase(stream);
}

CGameEventRef CNationalGameEventTeamFormed::Clone() const {
    CGameEventRef copy = MakeGameEvent<CNationalGameEventTeamFormed>();
    // CopyFrom takes the time but no recipients, so the clone starts with an empty mask.
    static_cast<CNationalGameEventTeamFormed&>(*copy).CopyFrom(*this);
    return copy;
}

void CNationalGameEventTeamFormed::CopyFrom(const CNationalGameEvent& other) {
    const auto* team = dynamic_cast<const CNationalGameEventTeamFormed*>(&other);
    if (!team) return;
    m_fTime = team->m_fTime;
    m_strTeamId = team->m_strTeamId;
    m_strTeamName = team->m_strTeamName;
    m_Members = team->m_Members;
}

// Joins the known members as "A, B" in list order. Members missing from the settings are skipped
// along with their comma, and the result is empty when none is known.
CString CNationalGameEventTeamFormed::MemberNames(const CWorldDesc& world) const {
    CString names;
    for (int32_t member : m_Members) {
        if (!FindEventPlayer(world, member)) continue;
        if (!names.IsEmpty()) names += L", ";
        names += NameOf(world, member);
    }
    return names;
}

void CNationalGameEventTeamFormed::Apply(CWorldDesc& world) {
    CPlayerRelations& relations = world.GetRelations();
    // This Apply has no applied test of its own; the lookup by team id is what keeps a second run
    // from adding the team twice.
    if (!relations.FindTeam(m_strTeamId)) {
        CIntList members;
        for (int32_t member : m_Members) members.AddTail(member);
        relations.AddTeam(m_strTeamId, m_strTeamName, members);
    }
    // Goes through the ordered pairs, so both directions are set: members 1, 2 and 5 make 6 calls.
    // Comparing the numbers also skips a member listed twice.
    for (int32_t a : m_Members)
        for (int32_t b : m_Members)
            if (a != b) relations.SetRelation(a, b, kTeammate);
    if (world.IsPlayerWorld())
        AddApplyLine(world, 0, 1,
                     FormatString(Text(308, L"Team \"%s\" was formed (%s)").GetString(), m_strTeamName,
                                  MemberNames(world)));
}

void CNationalGameEventTeamFormed::AddNewsLine(CWorldDesc& world) {
    if (!IsShown(world)) return;
    ShowNews(0, FormatString(Text(309, L"Turn %d | Team %s Formed (%s)").GetString(), TurnOf(m_fTime), m_strTeamName,
                             MemberNames(world)));
}

// ---------------------------------------------------------------------------
// Eliminations

void CNationalGameEventPlayerEliminated::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CNationalGameEventPlayerEliminated);
    // The version comes before the player number, and Read tells the two layouts apart by its
    // size, so it must stay above 99.
    stream.WriteInt32(kVersion);
    stream.WriteInt32(m_iPlayer);
    stream.WriteBool(m_bResigned);
    stream.WriteBool(m_bDefeated);
    stream.WriteBool(m_bGameOver);
    WriteBase(stream);
}

void CNationalGameEventPlayerEliminated::Read(CByteStream& stream) {
    (void)stream.GetStringA();
    // Player numbers stay below 100: a larger first number is the version.
    const int32_t first = stream.GetInt32();
    m_iPlayer = first > 99 ? stream.GetInt32() : first;
    m_bResigned = stream.GetBool();
    m_bDefeated = stream.GetBool();
    // The short layout has no such flag, and reading one there would eat into the base fields. The
    // numbers 100, 3 mean player 3 followed by three flags; a leading 3 means player 3 followed by
    // two.
    m_bGameOver = first > 99 ? stream.GetBool() : false;
    ReadBase(stream);
}

CGameEventRef CNationalGameEventPlayerEliminated::Clone() const {
    CGameEventRef copy = MakeGameEvent<CNationalGameEventPlayerEliminated>();
    auto& eliminated = static_cast<CNationalGameEventPlayerEliminated&>(*copy);
    // Unlike the other clones here, this one keeps its recipients.
    CopyBaseTo(eliminated, true);
    eliminated.m_iPlayer = m_iPlayer;
    eliminated.m_bResigned = m_bResigned;
    eliminated.m_bDefeated = m_bDefeated;
    eliminated.m_bGameOver = m_bGameOver;
    return copy;
}

void CNationalGameEventPlayerEliminated::Apply(CWorldDesc& world) {
    // Unless the game is over the player's objects are released, not destroyed.
    if (m_bResigned) world.SetPlayerResigned(m_iPlayer, m_bGameOver);
    CPlayer* entry = FindEventPlayer(world, m_iPlayer);
    // By now the world has already handled a resignation, whether or not the settings know the
    // player. The flags below are only raised, so a later event without them does not bring a
    // player back.
    if (!entry || !(m_bResigned || m_bDefeated)) return;
    if (m_bResigned) entry->m_bResigned = true;
    if (m_bDefeated) entry->m_bDefeated = true;
    // The margin just absorbs rounding: 4.9996 counts as turn 5, but 4.95 stays turn 4, although
    // TurnOf would show it as 5. Out-of-range times give 0 as they do there.
    const double turn = static_cast<double>(m_fTime) + 0.0005;
    entry->m_iTurnLeft = turn > -2.0e9 && turn < 2.0e9 ? static_cast<int>(turn) : 0;
}

void CNationalGameEventPlayerEliminated::AddNewsLine(CWorldDesc& world) {
    if (!IsShown(world) || !FindEventPlayer(world, m_iPlayer)) return;
    CString text;
    if (m_bResigned)
        text = FormatString(Text(305, L"Turn %d | %s Resigned").GetString(), TurnOf(m_fTime), NameOf(world, m_iPlayer));
    // Tested second on purpose of the wording: a player who both resigned and was defeated is
    // reported as defeated.
    if (m_bDefeated)
        text = FormatString(Text(306, L"Turn %d | %s Defeated").GetString(), TurnOf(m_fTime), NameOf(world, m_iPlayer));
    ShowNews(m_iPlayer, text);
}

// ---------------------------------------------------------------------------
// Winners, final results, air raids, reinforcements

void CNationalGameEventPlayerWon::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CNationalGameEventPlayerWon);
    qel::save::WriteInts(stream, m_Winners);
    WriteBase(stream);
}

void CNationalGameEventPlayerWon::Read(CByteStream& stream) {
    (void)stream.GetStringA();
    // Stops at an unreadable winner list, since the base fields could no longer be found.
    if (!qel::save::ReadInts(stream, m_Winners)) return;
    ReadBase(stream);
}

void CNationalGameEventPlayerWon::Apply(CWorldDesc& world) {
    // The cast picks out player worlds; in any other world the event changes nothing.
    if (auto* player = dynamic_cast<CWorldDescPlayer*>(&world)) player->SetGameOver(m_fTime);
}

void CNationalGameEventPlayerWon::AddNewsLine(CWorldDesc& world) {
    if (!IsShown(world)) return;
    // Each known winner gets a line of its own, sent under that winner's number.
    for (int32_t winner : m_Winners)
        if (FindEventPlayer(world, winner))
            ShowNews(winner,
                     FormatString(Text(307, L"Turn %d | %s Won").GetString(), TurnOf(m_fTime), NameOf(world, winner)));
}

void CNationalGameEventFinalResult::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CNationalGameEventFinalResult);
    m_Record.Write(stream);
    WriteBase(stream);
}

void CNationalGameEventFinalResult::Read(CByteStream& stream) {
    (void)stream.GetStringA();
    // The record has to be read even though nothing is done with it, because the base fields come
    // after it.
    if (!m_Record.Read(stream)) return;
    ReadBase(stream);
}

// The list must stay as long as the range drawn in AddNewsLine, whose highest index is 2.
const wchar_t* const CNationalGameEventAirAttack::kSirens[3] = {
    L"Data\\Sound\\Animation-AirRaidSiren1.snd",
    L"Data\\Sound\\Animation-AirRaidSiren2.snd",
    L"Data\\Sound\\Animation-AirRaidSiren3.snd",
};

void CNationalGameEventAirAttack::Write(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CNationalGameEventAirAttack);
    WriteBase(stream);
}

void CNationalGameEventAirAttack::Read(CByteStream& stream) {
    (void)stream.GetStringA();
    ReadBase(stream);
}

void CNationalGameEventAirAttack::AddNewsLine(CWorldDesc& world) {
    (void)world;
    // Seeded once per thread on first use, so repeated raids continue one random sequence, and
    // threads share no generator and need no lock.
    static thread_local std::minstd_rand random{std::random_device{}()};
    qel::GetHostServices().PlaySound(CString(kSirens[std::uniform_int_distribution<int>(0, 2)(random)]));
}

void CGameEventReinforcementsArrived::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGameEventReinforcementsArrived);
    stream.WriteByte(1);
    stream.WriteInt32(m_iArrivedId);
    WriteBase(stream);
}

void CGameEventReinforcementsArrived::Read(CByteStream& stream) {
    SkipHeaderAndByte(stream, ClassId::CGameEventReinforcementsArrived);
    m_iArrivedId = stream.GetInt32();
    ReadBase(stream);
}

// Overrides the empty version in CNationalGameEvent: this kind does touch a map object, stamping
// its state with the event's time.
void CGameEventReinforcementsArrived::ApplyToState(CPoiObject& object, CPoiObjectState& state) {
    (void)object;
    state.m_tLastEvent = m_fTime;
}

// ---------------------------------------------------------------------------
// Registration, the message record and its execution

void RegisterNationalGameEvents() {
    // The key has to match what the kind's Write puts first: a class id for WriteClassId, a tag
    // for WriteTag. A new kind needs its entry here or it cannot be read back.
    RegisterGameEventClassId(ClassId::CNationalGameEvent_PeaceAgreement,
                             &CreateNationalEvent<CNationalGameEvent_PeaceAgreement>);
    RegisterGameEventClassId(ClassId::CNationalGameEvent_AllianceFormed,
                             &CreateNationalEvent<CNationalGameEvent_AllianceFormed>);
    RegisterGameEventClassId(ClassId::CNationalGameEvent_SneakAttack,
                             &CreateNationalEvent<CNationalGameEvent_SneakAttack>);
    RegisterGameEventClassId(ClassId::CNationalGameEvent_NonAggressionPact,
                             &CreateNationalEvent<CNationalGameEvent_NonAggressionPact>);
    RegisterGameEventClassId(ClassId::CGameEvent_PlayerDeclaration, &CreateNationalEvent<CGameEvent_PlayerDeclaration>);
    RegisterGameEventClassId(ClassId::CGameEvent_ForeignRelations, &CreateNationalEvent<CGameEvent_ForeignRelations>);
    RegisterGameEventClassId(ClassId::CGameEventReinforcementsArrived,
                             &CreateNationalEvent<CGameEventReinforcementsArrived>);
    RegisterGameEventTag(SaveTag::CNationalGameEventTeamFormed, &CreateNationalEvent<CNationalGameEventTeamFormed>);
    RegisterGameEventTag(SaveTag::CNationalGameEventPlayerEliminated,
                         &CreateNationalEvent<CNationalGameEventPlayerEliminated>);
    RegisterGameEventTag(SaveTag::CNationalGameEventPlayerWon, &CreateNationalEvent<CNationalGameEventPlayerWon>);
    RegisterGameEventTag(SaveTag::CNationalGameEventFinalResult, &CreateNationalEvent<CNationalGameEventFinalResult>);
    RegisterGameEventTag(SaveTag::CNationalGameEventAirAttack, &CreateNationalEvent<CNationalGameEventAirAttack>);
    RegisterMailAndTradeOfferEvents();
    // Lets an incoming message create the empty record that reads its event.
    SetMessageRecordFactory(EMessageRecord::NationalGameEvent, &MakeRecord);
}

// Null both for an empty record and for an event that is not a national one, so callers need just
// one test.
CNationalGameEvent* CNationalGameEventRecord::Get() const {
    return dynamic_cast<CNationalGameEvent*>(m_Event.Get());
}

void CNationalGameEventRecord::Write(CByteStream& stream) const {
    // An empty record writes nothing at all, not even a marker.
    if (m_Event) m_Event->Write(stream);
}

bool CNationalGameEventRecord::Read(CByteStream& stream) {
    m_Event = ReadGameEvent(stream, nullptr);
    // The object reader may also return an event that is no national one. It is dropped and the
    // stream marked bad, so a caller that checks only the stream notices the failure too.
    if (stream.HasOverrun() || !Get()) {
        m_Event.Reset();
        stream.SetOverrun();
        return false;
    }
    return true;
}

std::unique_ptr<CMessageRecord> CNationalGameEventRecord::Duplicate() const {
    CNationalGameEvent* event = Get();
    CGameEventRef copy = event ? event->Clone() : CGameEventRef();
    // Kinds without a Clone, such as the winners or the air raid, return an empty reference, and
    // the copy then shares the original event along with its marks.
    return std::make_unique<CNationalGameEventRecord>(copy ? copy : m_Event);
}

// This and the next two pass the question to the event; a record without one answers false or an
// empty string.
bool CNationalGameEventRecord::IsMailOrTradeAgreement() const {
    const CNationalGameEvent* event = Get();
    return event && event->IsMailOrTradeAgreement();
}

std::string CNationalGameEventRecord::GetPBEMEventType() const {
    const CNationalGameEvent* event = Get();
    return event ? event->GetPBEMEventType() : std::string();
}

std::wstring CNationalGameEventRecord::GetPBEMSummary() const {
    const CNationalGameEvent* event = Get();
    return event ? event->GetPBEMSummary() : std::wstring();
}

void CNationalGameEventRecord::SetSenderPlayer(int player) {
    if (CNationalGameEvent* event = Get()) event->SetSenderPlayer(player);
}

bool ExecuteNationalGameEvent(CWorldDesc& world, CMessageRecord& record) {
    auto* carried = dynamic_cast<CNationalGameEventRecord*>(&record);
    CNationalGameEvent* event = carried ? carried->Get() : nullptr;
    if (!event) return false;
    // Must precede Apply, since declarations and foreign relations return at once while the mark
    // is set.
    event->m_bApplied = false;
    // Does nothing if the event is already in a list, yet Apply below runs each time. The world
    // takes its own reference here, so the event outlives the message that brought it.
    event->AddToWorld(world);
    event->Apply(world);
    return true;
}
