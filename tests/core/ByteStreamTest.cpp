/*
 * Checks the layout, growth, bounds and file handling of CByteStream. Writes and reads move one
 * shared cursor, so a test that reads back first calls SetPosition(0). Length is the end of the
 * written data and capacity the size of the block behind it, and the tests check the two apart.
 * Reads that run out return an empty value and set an overrun flag instead of failing outright, so
 * that flag is checked beside the values.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

using qel::test::Hex;

namespace {
std::string StreamContents(const CByteStream& s) { return Hex(s.GetData(), static_cast<size_t>(s.GetLength())); }
}  // namespace

TEST(ByteStreamTest, WritesLittleEndianAndGrowsInSteps) {
    CByteStream s;
    EXPECT_EQ(s.GetCapacity(), 0);
    s.WriteInt32(1);
    EXPECT_EQ(StreamContents(s), "01 00 00 00");
    EXPECT_EQ(s.GetLength(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    EXPECT_EQ(s.GetCapacity(), 500);
    // The cursor may stand beyond the length, which is 4 here; the length follows only with the
    // next write.
    s.SetPosition(500);
    s.WriteInt32(7);  // needs byte 504 of the 500-byte block
    EXPECT_EQ(s.GetCapacity(), 1000);
    // A blob is stored as a four-byte count and then its data, so starting at 504 it ends at 504 +
    // 4 + 4502 = 5010. One more step of 500 would not reach that, so the block becomes the needed
    // size plus 500.
    std::string big(5010 - 504 - 4, 'x');
    s.WriteBlob(big.data(), static_cast<int>(big.size()));  // needs 5010 bytes
    EXPECT_EQ(s.GetLength(), 5010);
    EXPECT_EQ(s.GetCapacity(), 5510);
    s.ShrinkToFit();
    EXPECT_EQ(s.GetCapacity(), 5010);
}

// A record claimed at once gives the bytes of the same fields written one by
// one, also where the claim must grow the block, and leaves the cursor and
// the length where the field writers would; writing back over earlier bytes
// keeps the length.
TEST(ByteStreamTest, AClaimedRecordIsTheBytesOfItsFieldsWrittenOneByOne) {
    // The record is 16 bytes and the first write makes a block of 500. At 0 it fits; from 495 the
    // second field crosses the end of the block, from 499 the first one does, and 500 starts right
    // at the end.
    for (int at : {0, 495, 499, 500}) {
        CByteStream fields, claimed;
        for (CByteStream* s : {&fields, &claimed}) {
            s->WriteInt32(9);
            s->SetPosition(at);
        }
        fields.WriteInt32(-2);
        fields.WriteInt16(0x1234);
        fields.WriteByte(7);
        fields.WriteBool(true);
        fields.WriteFloat(1.5f);
        fields.WriteClassId(3);
        {
            // The template argument is the sum of the field sizes in the order they are put, 16
            // bytes, with the class id taking four.
            qel::CFixedPut<4 + 2 + 1 + 1 + 4 + 4> put(claimed);
            put.Int32(-2).Int16(0x1234).Byte(7).Bool(true).Float(1.5f).ClassId(3);
        }
        // The bytes below the cursor that nobody wrote are whatever the block held.
        ASSERT_EQ(claimed.GetLength(), fields.GetLength()) << at;
        EXPECT_EQ(Hex(claimed.GetData() + at, 16), Hex(fields.GetData() + at, 16)) << at;
        EXPECT_EQ(claimed.GetPosition(), at + 16) << at;
        EXPECT_FALSE(claimed.HasOverrun());
    }
    CByteStream s;
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.SetPosition(0);
    // Claim moves the cursor past the four bytes at once and returns where to put them; the length
    // stays 8 because the claim lies inside the written data.
    qel::CBytePut(s.Claim(4)).Int32(0x01020304);
    EXPECT_EQ(StreamContents(s), "04 03 02 01 00 00 00 00");
    EXPECT_EQ(s.GetPosition(), 4);
}

// Large streams written a few bytes at a time grow by half the block each
// time: a few dozen copies for megabytes, not one copy per 500 bytes.
TEST(ByteStreamTest, LargeStreamsGrowGeometrically) {
    CByteStream s;
    int growths = 0;
    int capacity = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        s.WriteInt32(i);
        if (s.GetCapacity() != capacity) {
            // From the second growth on this demands at least half as much again. Steps of 500
            // would need 8,000 growths to reach 4,000,000 bytes, far over the limit of 30 below.
            EXPECT_GE(s.GetCapacity(), capacity + capacity / 2);
            capacity = s.GetCapacity();
            ++growths;
        }
    }
    EXPECT_EQ(s.GetLength(), 4'000'000);
    EXPECT_LE(growths, 30);
    s.SetPosition(4 * 999'999);
    EXPECT_EQ(s.GetInt32(), 999'999);
    EXPECT_FALSE(s.HasOverrun());
}

// Plain ASCII is copied without the code page conversion: the bytes must be
// the conversion's, up to the first 0, for short and long texts alike.
TEST(ByteStreamTest, AnsiStringsAreTheCodePagesBytesUpToTheFirstZero) {
    // The lengths lie on both sides of 256, and the last text is ASCII until its final character,
    // so a check of the beginning alone would miss it. The text with a zero inside needs its
    // length of 5 given, or the constructor would stop after "ab".
    const std::wstring cases[] = {L"",
                                  L"Infantry 12",
                                  std::wstring(256, L'a'),
                                  std::wstring(300, L'b'),
                                  L"caf\u00e9",
                                  L"\u20ac5",
                                  L"\u4e2d",
                                  std::wstring(L"ab\0cd", 5),
                                  std::wstring(255, L'c') + L'\u00e9'};
    for (const std::wstring& text : cases) {
        CByteStream fast;
        fast.WriteAnsiString(CString(text));
        CByteStream converted;
        // The expected bytes come from the conversion itself, so the test does not depend on how
        // the code page treats a character it lacks.
        converted.WriteStringA(qel::WideToAnsi(text));
        EXPECT_EQ(StreamContents(fast), StreamContents(converted)) << text.size() << " characters";
    }
}

TEST(ByteStreamTest, EncodingsOfEveryKind) {
    CByteStream s;
    s.WriteUnicodeString(L"AB");
    s.WriteUnicodeString(L"");
    s.WriteStringA("hi");
    s.WriteAnsiString(L"\u00e9");
    s.WriteInt16(-2);
    s.WriteBool(true);
    s.WriteFloat(1.0f);
    s.WriteBlob(nullptr, 0);
    // Wide strings end with two zero bytes and narrow ones with one, so the empty wide string is
    // just 00 00. The bool takes one byte, and the empty blob leaves only its count of four zero
    // bytes.
    EXPECT_EQ(StreamContents(s), "41 00 42 00 00 00 00 00 68 69 00 E9 00 FE FF 01 00 00 80 3F 00 00 00 00");

    s.SetPosition(0);
    EXPECT_EQ(s.GetUnicodeString(), L"AB");
    EXPECT_EQ(s.GetUnicodeString(), L"");
    EXPECT_EQ(s.GetPosition(), 8);
    EXPECT_EQ(s.GetStringA(), "hi");
    CString ansi;
    s.ReadAnsiString(ansi);
    EXPECT_EQ(ansi, L"\u00e9");
    EXPECT_EQ(s.GetInt16(), -2);
    EXPECT_TRUE(s.GetBool());
    EXPECT_EQ(s.GetFloat(), 1.0f);
    char buf[4];
    EXPECT_EQ(s.ReadBlob(buf, 4), 0);
    EXPECT_EQ(s.GetPosition(), s.GetLength());
    EXPECT_FALSE(s.HasOverrun());
}

TEST(ByteStreamTest, OverwriteInPlaceAndPeeks) {
    CByteStream s;
    s.WriteInt32(1);
    s.WriteInt32(2);
    s.SetPosition(0);
    // Replaces only the two low bytes of the first value; its upper two were already zero, so the
    // value becomes 9.
    s.WriteInt16(9);
    EXPECT_EQ(s.GetLength(), 8);
    EXPECT_EQ(StreamContents(s), "09 00 00 00 02 00 00 00");
    s.SetPosition(4);
    EXPECT_EQ(s.PeekInt32(), 2);
    EXPECT_EQ(s.PeekInt32(), 2);
    EXPECT_EQ(s.PeekByte(), 2);
    EXPECT_EQ(s.GetPosition(), 4);
}

TEST(ByteStreamTest, ReadsPastTheEndStayInsideAndSetTheFlag) {
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(CByteStream&)> read;
    };
    // The explicit lengths keep the zero bytes inside the literals. The wide text has three bytes
    // and no two-byte zero, so it yields nothing rather than "A". A count of 16 with two bytes
    // left is refused, and a blob of 3 for a buffer of 2 must leave the buffer untouched.
    const Case cases[] = {
        {"int32", std::string("\x01\x02", 2), [](CByteStream& s) { EXPECT_EQ(s.GetInt32(), 0); }},
        {"double", std::string(7, '\x01'), [](CByteStream& s) { EXPECT_EQ(s.GetDouble(), 0.0); }},
        {"wide without end", std::string("A\0B", 3), [](CByteStream& s) { EXPECT_EQ(s.GetUnicodeString(), L""); }},
        {"narrow without end", std::string("abc"), [](CByteStream& s) { EXPECT_EQ(s.GetStringA(), ""); }},
        {"blob count too big", std::string("\x10\x00\x00\x00xy", 6),
         [](CByteStream& s) {
             std::string out;
             EXPECT_FALSE(s.ReadBlob(out));
         }},
        {"blob larger than buffer", std::string("\x03\x00\x00\x00xyz", 7),
         [](CByteStream& s) {
             char buf[2] = {'-', '-'};
             s.ReadBlob(buf, 2);
             EXPECT_EQ(buf[0], '-');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CByteStream s;
        // WriteRaw adds no count, so the stream holds exactly the bytes of the case.
        s.WriteRaw(c.bytes.data(), static_cast<int>(c.bytes.size()));
        s.SetPosition(0);
        c.read(s);
        EXPECT_TRUE(s.HasOverrun());
        EXPECT_LE(s.GetPosition(), s.GetLength());
    }
}

TEST(ByteStreamTest, FilesWholeAndLimited) {
    qel::test::TempDir dir;
    qel::CRecordingHostServices host;
    qel::SetHostServices(&host);

    CByteStream out;
    for (int i = 0; i < 25; ++i) out.WriteInt32(i);
    out.SetPosition(3);  // the cursor does not limit what is saved
    ASSERT_TRUE(out.SaveToFile(dir.File(L"data.bin")));
    EXPECT_EQ(qel::test::ReadAll(dir.File(L"data.bin")).size(), 100u);

    CByteStream limited;
    ASSERT_TRUE(limited.LoadFromFile(dir.File(L"data.bin"), 4));
    EXPECT_EQ(limited.GetLength(), 4);

    qel::test::WriteAll(dir.File(L"empty.bin"), "");
    CByteStream empty;
    // An empty file is a success, unlike a missing one, and allocates no block.
    EXPECT_TRUE(empty.LoadFromFile(dir.File(L"empty.bin")));
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetCapacity(), 0);

    std::string big(600, 'z');
    qel::test::WriteAll(dir.File(L"big.bin"), big);
    CByteStream bigStream;
    ASSERT_TRUE(bigStream.LoadFromFile(dir.File(L"big.bin")));
    // Loading leaves the same spare room as a large write: 600 + 500.
    EXPECT_EQ(bigStream.GetCapacity(), 1100);

    CByteStream missing;
    EXPECT_FALSE(missing.LoadFromFile(dir.File(L"nope.bin")));
    EXPECT_TRUE(host.Boxes().empty());  // a missing file is no message

    // A directory opens but cannot be read: the short read is reported.
    CByteStream folder;
    EXPECT_FALSE(folder.LoadFromFile(dir.Path()));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, L"Error: Load failed.  Bad data.");
    // The host is a local object, so its pointer is taken back before it goes out of scope.
    qel::SetHostServices(nullptr);
}
