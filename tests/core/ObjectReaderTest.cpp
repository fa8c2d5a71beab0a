/*
 * Checks how saved objects are rebuilt from a stream whose records start either with a class-id
 * header or with a short text tag. Creators are registered by id or tag, ReadObject picks one from
 * the frame at the cursor, and the creator reads the record and returns the object, or null if the
 * record is to be dropped. The status tells these outcomes from an unknown frame, which must leave
 * the cursor where it was. The registries are shared by the tests, while the streams are built
 * afresh in each.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "core/ObjectReader.h"
#include "core/StreamObject.h"
#include "support/TestSupport.h"

using qel::test::Bytes;
using qel::test::Hex;

namespace {

// A class-id framed record: header, version byte, int32 value.
class CIdRecord : public CStreamObject {
public:
    // The record takes its own header off the stream, so the version byte is read from the right
    // place.
    void Read(CByteStream& s) {
        SkipClassId(s, ClassId::CMessage2_PlayerSubmittedTurn);
        m_iVersion = s.GetByte();
        m_iValue = s.GetInt32();
    }
    // Kept only so that a test can see which world pointer reached the creator.
    CWorldDesc* m_pWorld = nullptr;
    int m_iVersion = 0;
    int m_iValue = 0;
};

// A tagged record: tag, int32 version, int32 value.
template <int Kind>
class CTagRecord : public CStreamObject {
public:
    // The tag is still at the cursor when the creator runs, so it is read and thrown away here.
    // Kind is not used by the code; it makes each instantiation a type of its own, so a
    // dynamic_cast shows which creator was picked.
    void Read(CByteStream& s) {
        s.GetStringA();
        m_iVersion = s.GetInt32();
        m_iValue = s.GetInt32();
    }
    int m_iVersion = 0;
    int m_iValue = 0;
};

std::unique_ptr<CStreamObject> CreateIdRecord(CByteStream& s, CWorldDesc* world) {
    auto object = std::make_unique<CIdRecord>();
    object->m_pWorld = world;
    object->Read(s);
    return object;
}

// The world parameter is unused but needed to match the creator signature. Each Kind gives a
// separate function that can be registered under its own tag.
template <int Kind>
std::unique_ptr<CStreamObject> CreateTagRecord(CByteStream& s, CWorldDesc*) {
    auto object = std::make_unique<CTagRecord<Kind>>();
    object->Read(s);
    return object;
}

// Reads the record and drops it, as the old starvation event is.
std::unique_ptr<CStreamObject> ReadAndDiscard(CByteStream& s, CWorldDesc*) {
    // The fields must be read even though no object is kept, or the next record would be looked
    // for in the middle of this one.
    CTagRecord<0>().Read(s);
    return nullptr;
}

// Called at the start of several tests, so within one run the same id and tags are registered
// again, and the asserts need that to succeed. An assert that fails here leaves only this
// function, not the calling test.
void RegisterTestClasses() {
    RegisterClassIds();
    ASSERT_TRUE(RegisterClassId(ClassId::CMessage2_PlayerSubmittedTurn, &CreateIdRecord));
    ASSERT_TRUE(RegisterTagCreator(SaveTag::CAirfield_ServerToPlayerFlat, &CreateTagRecord<1>));
    ASSERT_TRUE(RegisterTagCreator(SaveTag::CAirfield_PlayerToServerFlat, &CreateTagRecord<2>));
    ASSERT_TRUE(RegisterTagCreator(SaveTag::CGameEventStarvation, &ReadAndDiscard));
}

// Rewound before it is returned, so reading starts at the first byte.
CByteStream StreamOf(const std::string& hex) {
    CByteStream s;
    std::string bytes = Bytes(hex);
    s.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
    s.SetPosition(0);
    return s;
}

// Must match CTagRecord::Read: the tag, a version (3 here) and the value.
void WriteTagged(CByteStream& s, const char* tag, int value) {
    s.WriteTag(tag);
    s.WriteInt32(3);
    s.WriteInt32(value);
}

}  // namespace

TEST(ObjectReaderTest, ClassIdHeaderRebuildsTheRegisteredClass) {
    RegisterTestClasses();
    CByteStream s;
    s.WriteClassId(ClassId::CMessage2_PlayerSubmittedTurn);
    // The header is the id times 256 as an int32, low byte first: 11 * 256 is 0B00 in hex. Its
    // first byte is therefore 0, which no tag starts with, and that tells the two kinds of frame
    // apart.
    EXPECT_EQ(Hex(s.GetData(), 4), "00 0B 00 00");
    s.WriteByte(2);
    s.WriteInt32(-77);
    s.WriteByte(0xEE);  // the next record's first byte stays unread
    s.SetPosition(0);

    auto* world = reinterpret_cast<CWorldDesc*>(&s);  // only passed through
    // Starts as a value other than the expected one, so the check fails if ReadObject does not set
    // it. The other tests do the same.
    EObjectRead status = EObjectRead::Unknown;
    std::unique_ptr<CStreamObject> object = ReadObject(s, world, &status);
    auto* record = dynamic_cast<CIdRecord*>(object.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(status, EObjectRead::Object);
    EXPECT_EQ(record->m_pWorld, world);
    EXPECT_EQ(record->m_iVersion, 2);
    EXPECT_EQ(record->m_iValue, -77);
    // Four header bytes, one version byte and four value bytes.
    EXPECT_EQ(s.GetPosition(), 9);
    EXPECT_FALSE(s.HasOverrun());
}

TEST(ObjectReaderTest, TagsPickTheirClassExactly) {
    RegisterTestClasses();
    CByteStream s;
    // "XU" is also the beginning of "XU1", so this pair shows that the whole tag is compared and
    // not just its start.
    WriteTagged(s, "XU1", 5);
    WriteTagged(s, "XU", 6);
    s.SetPosition(0);

    auto first = ReadObject(s, nullptr);
    auto* toServer = dynamic_cast<CTagRecord<2>*>(first.get());
    ASSERT_NE(toServer, nullptr);
    EXPECT_EQ(toServer->m_iValue, 5);
    // Reading by tag directly accepts the same frame as ReadObject.
    auto second = ReadObjectByTag(s, nullptr);
    auto* toPlayer = dynamic_cast<CTagRecord<1>*>(second.get());
    ASSERT_NE(toPlayer, nullptr);
    EXPECT_EQ(toPlayer->m_iValue, 6);
    EXPECT_EQ(s.GetRemaining(), 0);
}

TEST(ObjectReaderTest, DiscardedRecordIsConsumedWithoutAnObject) {
    RegisterTestClasses();
    CByteStream s;
    WriteTagged(s, SaveTag::CGameEventStarvation, 1);
    s.SetPosition(0);
    EObjectRead status = EObjectRead::Object;
    EXPECT_EQ(ReadObject(s, nullptr, &status), nullptr);
    // Null alone would not tell a dropped record from an unknown one; the status does.
    EXPECT_EQ(status, EObjectRead::Discarded);
    EXPECT_EQ(s.GetPosition(), s.GetLength());
}

TEST(ObjectReaderTest, UnknownFramesGiveNullWithTheCursorUnmoved) {
    RegisterTestClasses();
    struct Case {
        const char* name;
        std::string hex;
    };
    // In the id cases the last three header bytes hold the id, low byte first: 90 01 00 is 400.
    // That id is registered only by RegistryShapeAndGrowth further down.
    const Case cases[] = {
        {"unregistered id 8", "00 08 00 00 01 02 03 04"},
        {"id 400 beyond the table", "00 90 01 00 01"},
        {"negative id", "00 00 00 80 01"},
        {"id 0", "00 00 00 00 01"},
        {"header cut short", "00 0B 00"},
        {"unknown tag", "51 7A 00 01 00 00 00"},        // "Qz"
        {"tag differs in case", "58 75 31 00 01 00 00 00"},  // "Xu1"
        {"tag without its end", "58 55 31"},
        {"empty stream", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CByteStream s = StreamOf(c.hex);
        EObjectRead status = EObjectRead::Object;
        EXPECT_EQ(ReadObject(s, nullptr, &status), nullptr);
        EXPECT_EQ(status, EObjectRead::Unknown);
        EXPECT_EQ(s.GetPosition(), 0);
        // Short frames have to be recognised without reading past the end, since that would mark
        // the stream as overrun.
        EXPECT_FALSE(s.HasOverrun());
    }
}

TEST(ObjectReaderTest, SkipClassIdConsumesOnlyAHeader) {
    CByteStream header = StreamOf("00 0B 00 00 07");
    SkipClassId(header, 11);
    EXPECT_EQ(header.GetPosition(), 4);
    CByteStream tag = StreamOf("58 66 00 01");
    SkipClassId(tag, 11);
    // A first byte other than 0 means a tag, so nothing is skipped. This lets a record call
    // SkipClassId whether or not a header is there.
    EXPECT_EQ(tag.GetPosition(), 0);
    CByteStream empty;
    SkipClassId(empty, 11);
    EXPECT_EQ(empty.GetPosition(), 0);
    EXPECT_FALSE(empty.HasOverrun());
}

TEST(ObjectReaderTest, RegistryShapeAndGrowth) {
    RegisterClassIds();
    EXPECT_EQ(GetClassIdRegistrySize(), kClassIdRegistrySize);
    RegisterClassIds();  // a second call changes nothing
    EXPECT_EQ(GetClassIdRegistrySize(), kClassIdRegistrySize);
    // Id 8 lies inside the table but has no creator, so it gives null just as an id outside the
    // table does.
    EXPECT_EQ(GetClassIdEntry(8), nullptr);
    EXPECT_EQ(GetClassIdEntry(-1), nullptr);

    ASSERT_TRUE(RegisterClassId(400, &CreateIdRecord));
    // Registering an id beyond the end enlarges the table, here to ten entries more than the id.
    EXPECT_EQ(GetClassIdRegistrySize(), 410);
    ASSERT_NE(GetClassIdEntry(400), nullptr);
    EXPECT_EQ(GetClassIdEntry(400)->m_iClassId, 400);

    CByteStream s;
    s.WriteClassId(400);
    s.WriteByte(1);
    s.WriteInt32(9);
    s.SetPosition(0);
    auto object = ReadObject(s, nullptr);
    ASSERT_NE(dynamic_cast<CIdRecord*>(object.get()), nullptr);
}

TEST(ObjectReaderTest, RegistrationRefusesWhatCannotBeFramed) {
    EXPECT_FALSE(RegisterClassId(-1, &CreateIdRecord));
    EXPECT_FALSE(RegisterClassId(0x800000, &CreateIdRecord));  // id x 256 would not fit an int32
    EXPECT_FALSE(RegisterClassId(12, nullptr));
    // One character, four characters, a sign, nothing at all, and a letter outside ASCII. The tags
    // accepted above have two or three letters or digits.
    for (const char* tag : {"X", "XUXU", "X-", "", "\xC3\xA9"}) {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(RegisterTagCreator(tag, &ReadAndDiscard));
    }
    EXPECT_FALSE(RegisterTagCreator(nullptr, &ReadAndDiscard));
    EXPECT_FALSE(RegisterTagCreator("Zz", nullptr));
    // A refused registration must leave no entry behind.
    EXPECT_EQ(FindTagCreator("Zz"), nullptr);
}

TEST(ObjectReaderTest, StreamMembersReadTheSameFrames) {
    RegisterTestClasses();
    CByteStream s;
    s.WriteClassId(ClassId::CMessage2_PlayerSubmittedTurn);
    s.WriteByte(1);
    s.WriteInt32(31);
    WriteTagged(s, "XU1", 32);
    s.WriteClassId(8);  // unregistered
    s.SetPosition(0);

    auto byId = s.ReadObject(nullptr);
    ASSERT_NE(dynamic_cast<CIdRecord*>(byId.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CIdRecord*>(byId.get())->m_iValue, 31);
    auto byTag = s.ReadObjectByTag(nullptr);
    ASSERT_NE(dynamic_cast<CTagRecord<2>*>(byTag.get()), nullptr);
    EXPECT_EQ(dynamic_cast<CTagRecord<2>*>(byTag.get())->m_iValue, 32);
    // The unknown frame leaves the cursor on its header, so the caller can still step over it.
    // SkipClassId does that for an unregistered id too, and here it brings the stream to its end.
    const int before = s.GetPosition();
    EObjectRead status = EObjectRead::Object;
    EXPECT_EQ(s.ReadObject(nullptr, &status), nullptr);
    EXPECT_EQ(status, EObjectRead::Unknown);
    EXPECT_EQ(s.GetPosition(), before);
    s.SkipClassId(8);
    EXPECT_EQ(s.GetRemaining(), 0);
}
