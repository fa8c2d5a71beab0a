/*
 * Checks play-by-mail events as text, as files and as stored results. An event is turned into
 * escaped text and read back, and texts with one deliberate fault each must be refused with the
 * status that names the fault. Older formats are built by hand field by field, since the writer no
 * longer produces them. The file tests work in the PBEM folder and show that an existing file is
 * kept, that the password stays out of it and that a name cannot lead outside the folder.
 */
#include "net/PBEMGameEvent.h"

#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "net/PBEMGameState.h"
#include "net/PBEMTestSupport.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Paths.h"

using qel::test::ReadAll;
using qel::test::WriteAll;

namespace {

// The explicit length keeps zero bytes, which would otherwise end the string early.
std::string Bytes(const CByteStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetData()), static_cast<size_t>(s.GetLength()));
}

// An event from player 2 to the server in game "Alpha", which gives the keys Alpha-P02 for the
// sender and Alpha-P00 for the receiver. The file names below are built on these.
void Fill(CPBEMGameEvent& e, const std::string& data = std::string()) {
    e.Set(0, L"Alpha", L"secret", false, 2, true, 0, "SubmittedTurn", L"Turn 3", "d1", data.data(),
          static_cast<int>(data.size()));
}

// The raw bytes with their checksum made right again, so only the change under test is wrong.
std::string Resealed(std::string raw) {
    // The checksum covers the bytes from offset 13 on and is stored low byte first at offsets 9 to
    // 12. The header before it, with the magic at 0, the format at 4 and the total length at 5, is
    // not covered. The raw text must have at least 13 bytes.
    int32_t sum = EventChecksum(reinterpret_cast<const unsigned char*>(raw.data()) + 13, raw.size() - 13);
    for (int i = 0; i < 4; ++i) raw[9 + i] = static_cast<char>((static_cast<uint32_t>(sum) >> (8 * i)) & 0xFF);
    return raw;
}

}  // namespace

TEST(PBEMGameEvent, TextRoundTripsEveryField) {
    CPBEMGameEvent out;
    // The length 7 is needed because the second byte is zero. The payload holds each byte that
    // escaping has to treat, next to plain letters.
    Fill(out, std::string("a\0b\x1E\x1F<>", 7));
    out.m_strVersion = L"1490";
    std::string text = out.GetEventText(true);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(text.find_first_of("<>"), std::string::npos);

    CPBEMGameEvent in;
    ASSERT_TRUE(in.ReadEventText(text, true, L"1490"));
    EXPECT_EQ(in.m_iStatus, CPBEMGameEvent::kRead);
    EXPECT_EQ(in.m_strVersion, CString(L"1490"));
    EXPECT_EQ(in.m_strGameName, CString(L"Alpha"));
    EXPECT_FALSE(in.m_bFromServer);
    EXPECT_EQ(in.m_iFromPlayer, 2);
    EXPECT_TRUE(in.m_bToServer);
    EXPECT_EQ(in.m_strPassword, CString(L"secret"));
    EXPECT_EQ(in.m_strEventType, "SubmittedTurn");
    EXPECT_EQ(in.m_strData1, "d1");
    EXPECT_EQ(in.m_strSummary, CString(L"Turn 3"));
    EXPECT_EQ(in.m_data, out.m_data);
    EXPECT_EQ(in.GetSenderKey(), CString(L"Alpha-P02"));
    EXPECT_EQ(in.GetReceiverKey(), CString(L"Alpha-P00"));

    CPBEMGameEvent noPassword;
    // The two flags differ in meaning: false when writing leaves the password out, and false when
    // reading skips the payload, which is why m_data is empty although the text was made from an
    // event with data.
    ASSERT_TRUE(noPassword.ReadEventText(out.GetEventText(false), false, L"1490"));
    EXPECT_TRUE(noPassword.m_strPassword.IsEmpty());
    EXPECT_TRUE(noPassword.m_data.empty());
}

TEST(PBEMGameEvent, EscapingAndChecksum) {
    // Zero becomes 1F, so 1F itself has to be written as 1E 1F and the escape byte 1E as 1E 1E.
    // The angle brackets become 1E followed by the next character up, = for < and ? for >. Six
    // input bytes thus give ten.
    EXPECT_EQ(EscapeEventBytes(std::string("\0\x1F\x1E<>a", 6)), "\x1F\x1E\x1F\x1E\x1E\x1E=\x1E?a");
    EXPECT_EQ(UnescapeEventBytes("\x1F\x1E\x1F\x1E\x1E\x1E=\x1E?a"), std::string("\0\x1F\x1E<>a", 6));
    EXPECT_EQ(UnescapeEventBytes("x\x1E"), std::string("x\0", 2));  // a lone escape at the end
    const unsigned char five[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    // The bytes are folded by XOR into four lanes, and the fifth falls on the first again: 0x11 ^
    // 0x55 is 0x44, which gives 0x44332244.
    EXPECT_EQ(EventChecksum(five, 5), static_cast<int32_t>((0x11 ^ 0x55) | 0x22 << 8 | 0x33 << 16 | 0x44 << 24));

    CPBEMGameEvent e;
    Fill(e);
    std::string raw = UnescapeEventBytes(e.GetEventText(false));
    EXPECT_EQ(raw.substr(raw.size() - 8), std::string(8, '\0'));  // no data: two int32 zeros
}

TEST(PBEMGameEvent, RefusedTexts) {
    CPBEMGameEvent good;
    Fill(good, "payload");
    std::string raw = UnescapeEventBytes(good.GetEventText(true));

    std::string longer = raw;
    longer[5] = static_cast<char>(longer[5] + 1);  // total length one too high
    std::string flipped = raw;
    // Offset 20 lies in the range the checksum covers, and the stored sum is left as it was, so
    // the two no longer match.
    flipped[20] ^= 1;
    std::string newFormat = raw;
    newFormat[4] = 6;
    std::string badMagic = raw;
    badMagic[0] = 'X';
    std::string doubledLength = raw;  // the data length's two copies disagree
    // The text ends with two copies of the data length and then the 7 bytes of "payload". Stepping
    // back 7 + 8 reaches the low byte of the first copy, which becomes 9 while the second stays 7.
    doubledLength[raw.size() - 7 - 8] = 9;

    struct Case {
        const char* what;
        std::string text;
        int status;
    };
    // The data length case is resealed, since otherwise the checksum would refuse it before the
    // two copies were compared. Magic, format and total length lie outside the summed range and
    // need no new sum. The short text of 11 bytes ends inside the checksum field.
    const Case cases[] = {
        {"empty", "", CPBEMGameEvent::kEmptyText},
        {"magic", EscapeEventBytes(badMagic), CPBEMGameEvent::kBadMagic},
        {"format 6", EscapeEventBytes(newFormat), CPBEMGameEvent::kTooNewFormat},
        {"length", EscapeEventBytes(longer), CPBEMGameEvent::kDamaged},
        {"checksum", EscapeEventBytes(flipped), CPBEMGameEvent::kDamaged},
        {"short", EscapeEventBytes(raw.substr(0, 11)), CPBEMGameEvent::kDamaged},
        {"data length", EscapeEventBytes(Resealed(doubledLength)), CPBEMGameEvent::kDamaged},
    };
    for (const Case& c : cases) {
        CPBEMGameEvent e;
        EXPECT_FALSE(e.ReadEventText(c.text, true, L""));
        EXPECT_EQ(e.m_iStatus, c.status) << c.what;
    }
}

TEST(PBEMGameEvent, OldFormatsAndTheVersionCheck) {
    // Format 0 goes from the format byte straight to the fields: game name, sending player 3, the
    // to-server flag and a last number. It has no total length, checksum or event type, so the
    // event type stays empty after reading.
    CByteStream v0;
    v0.WriteInt32(CPBEMGameEvent::kMagic);
    v0.WriteByte(0);
    v0.WriteUnicodeString(L"Alpha");
    v0.WriteInt32(3);
    v0.WriteByte(1);
    v0.WriteInt32(0);
    CPBEMGameEvent old;
    ASSERT_TRUE(old.ReadEventText(EscapeEventBytes(Bytes(v0)), true, L""));
    EXPECT_EQ(old.m_strGameName, CString(L"Alpha"));
    EXPECT_EQ(old.m_iFromPlayer, 3);
    EXPECT_TRUE(old.m_bToServer);
    EXPECT_TRUE(old.m_strEventType.empty());

    CPBEMGameEvent cut;  // an old text without length ends early
    // After the magic and the format byte, 7 bytes remain, fewer than the 9 that the three fields
    // after the name need by themselves. With no length to compare, the reader must notice that it
    // ran out.
    EXPECT_FALSE(cut.ReadEventText(EscapeEventBytes(Bytes(v0).substr(0, 12)), true, L""));
    EXPECT_EQ(cut.m_iStatus, CPBEMGameEvent::kDamaged);

    CPBEMGameEvent newer;
    Fill(newer);
    // The check is not a plain newer-than test: program 1490 accepts a text from 1500, ten higher,
    // while 1489, eleven below, refuses it.
    newer.m_strVersion = L"1500";
    std::string text = newer.GetEventText(false);
    CPBEMGameEvent reader;
    EXPECT_FALSE(reader.ReadEventText(text, true, L"1489"));
    EXPECT_EQ(reader.m_iStatus, CPBEMGameEvent::kTooNewProgram);
    // The same object is used again after its refusal, so a failed read must not spoil the next
    // one.
    EXPECT_TRUE(reader.ReadEventText(text, true, L"1490"));
}

TEST(PBEMGameEvent, EventFileNames) {
    struct Case {
        const wchar_t* name;
        bool ok;
        const wchar_t* key;
        int id;
    };
    // The id is what follows the last dash, so dashes in a game name stay in the key. Refused are
    // another extension, an id that is empty or not a number, a name without a key, and
    // 99999999999, which does not fit the int32 id with its maximum of 2147483647.
    const Case cases[] = {
        {L"Alpha-P02-17.event", true, L"Alpha-P02", 17},
        {L"My-Big-Game-P00-4.event", true, L"My-Big-Game-P00", 4},
        {L"Alpha-P02-17.event_out", false, L"", 0},
        {L"Alpha-P02-x.event", false, L"", 0},
        {L"Alpha-P02-.event", false, L"", 0},
        {L"17.event", false, L"", 0},
        {L"Alpha-P02-99999999999.event", false, L"", 0},
    };
    for (const Case& c : cases) {
        CString key;
        int32_t id = 0;
        EXPECT_EQ(ParseEventFileName(c.name, key, id), c.ok) << c.name;
        // Key and id are compared on success alone; nothing is asked of them after a refusal.
        if (c.ok) {
            EXPECT_EQ(key, CString(c.key));
            EXPECT_EQ(id, c.id);
        }
    }
    qel::SystemTime t;
    t.year = 2024, t.month = 3, t.day = 9, t.hour = 7, t.minute = 5, t.second = 1;
    // Date and time are padded to fixed widths and the counter to six digits, so 12 becomes 000012
    // and ids of this form sort by time as text.
    EXPECT_EQ(MakeLocalEventId(t, 12), CString(L"20240309-070501-000012"));
}

using PBEMEventFiles = PBEMFolderTest;

TEST_F(PBEMEventFiles, FilesAreNeverOverwrittenAndHoldNoPassword) {
    CPBEMGameEvent first;
    Fill(first, "one");
    CString name = L"Alpha-P02-20240309-070501-000001.event_out";
    CString path = first.WriteEventFile(name);
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(first.m_strFileName, name);
    std::string written = ReadAll(path);
    // The file equals the text written without a password, so "secret" from Fill does not reach
    // the disk.
    EXPECT_EQ(written, first.GetEventText(false));

    CPBEMGameEvent second;
    Fill(second, "two");
    // An empty path reports the refusal, and the next check shows that the first event's bytes are
    // still there.
    EXPECT_TRUE(second.WriteEventFile(name).IsEmpty());
    EXPECT_EQ(ReadAll(path), written);

    CPBEMGameEvent read;
    read.LoadFromFile(path, L"");
    EXPECT_EQ(read.m_iStatus, CPBEMGameEvent::kRead);
    EXPECT_TRUE(read.m_strPassword.IsEmpty());
    EXPECT_EQ(read.m_data, "one");
    EXPECT_EQ(read.m_strFileName, name);

    // An incoming event's own name carries the receiver and the id.
    CPBEMGameEvent incoming;
    Fill(incoming);
    incoming.m_iEventId = 17;
    CString own = incoming.WriteEventFile();
    // The name is made of the receiver's key, Alpha-P00 for the server, and the event id 17.
    EXPECT_EQ(own, qel::JoinPath(GetPBEMFolder(), L"Alpha-P00-17.event"));
    EXPECT_TRUE(incoming.WriteEventFile().IsEmpty());  // it has a file already
    CPBEMGameEvent back;
    back.LoadFromFile(own, L"");
    EXPECT_EQ(back.m_iEventId, 17);

    EXPECT_FALSE(WriteTextFileIfAbsent(L"Alpha-P01-5.event", "text").IsEmpty());
    EXPECT_TRUE(WriteTextFileIfAbsent(L"Alpha-P01-5.event", "other").IsEmpty());
    EXPECT_EQ(ReadAll(qel::JoinPath(GetPBEMFolder(), L"Alpha-P01-5.event")), "text");
}

TEST_F(PBEMEventFiles, NamesFromOutsideMustBeBareFileNames) {
    // Both kinds of slash are refused, as is the bare parent folder, whatever the platform treats
    // as a separator.
    for (const wchar_t* bad : {L"../x.event", L"a/b.event", L"..", L"a\\b.event"})
        EXPECT_TRUE(WriteTextFileIfAbsent(bad, "t").IsEmpty()) << bad;
    CPBEMGameEvent e;
    // Here the path hides in the game name, which becomes part of the file name, so the event's
    // own writer has to refuse it as well.
    e.Set(3, L"../../evil", L"", false, 1, false, 2, "T", L"", "", nullptr, 0);
    EXPECT_TRUE(e.WriteEventFile().IsEmpty());
    EXPECT_TRUE(qel::ListFolder(qel::GetUserDataFolder(), L"*", true).size() <= 1);  // only "PBEM"

    CPBEMGameEvent tiny;  // ten bytes or fewer: not read
    // Exactly ten bytes, the largest size that is still skipped. The id stays 0 although the file
    // name would give 3, so the name is not applied either.
    WriteAll(qel::JoinPath(GetPBEMFolder(), L"A-P01-3.event"), "0123456789");
    tiny.LoadFromFile(qel::JoinPath(GetPBEMFolder(), L"A-P01-3.event"), L"");
    EXPECT_EQ(tiny.m_iStatus, CPBEMGameEvent::kNew);
    EXPECT_EQ(tiny.m_iEventId, 0);
}

// A result is written and read back, then a version 1 record made by hand is read: a version byte,
// a number, the local id and the status, with no event type.
TEST(PBEMGameEventResult, WritesVersion2AndReadsVersion1) {
    CPBEMGameEventResult r;
    r.m_iEventId = 9;
    r.m_strLocalEventId = L"local";
    r.m_strEventType = L"SubmittedTurn";
    r.m_iStatus = CPBEMGameEvent::kExecuted;
    CByteStream s;
    r.Write(s);
    s.SetPosition(0);
    CPBEMGameEventResult back;
    back.Read(s);
    EXPECT_EQ(back.m_iEventId, 9);
    EXPECT_EQ(back.m_strEventType, CString(L"SubmittedTurn"));
    EXPECT_EQ(back.m_iStatus, CPBEMGameEvent::kExecuted);

    CByteStream v1;
    v1.WriteByte(1);
    v1.WriteInt32(4);
    v1.WriteUnicodeString(L"id");
    v1.WriteInt32(7);
    v1.SetPosition(0);
    CPBEMGameEventResult old;
    old.Read(v1);
    EXPECT_EQ(old.m_strLocalEventId, CString(L"id"));
    EXPECT_TRUE(old.m_strEventType.IsEmpty());
    EXPECT_EQ(old.m_iStatus, 7);
    // No overrun means that the reader did not look for the event type that version 1 lacks.
    EXPECT_FALSE(v1.HasOverrun());
}
