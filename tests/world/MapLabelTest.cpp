/*
 * Checks a map label from its stored bytes to what it draws. The stream tests cover three record
 * versions, of which the newest is the one written, and streams cut short. The drawing tests use a
 * fake that records renders, textures and frames and reports a chosen text width. That width is
 * kept in the label by Draw, and GetBounds works from it, so a label has to be drawn before its
 * bounds have any width.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FakeMapDrawing.h"
#include "core/ByteStream.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "world/Location.h"
#include "world/MapLabel.h"

using qel::test::Bytes;
using qel::test::FakeMapDrawing;
using qel::test::ForEachCutShort;
using qel::test::Hex;
using qel::test::StreamBytes;
using qel::test::StreamOf;

TEST(Location, SetFromCellOrUnitsAndIgnoresOtherModes) {
    CLocation location;
    // Mode 0 takes cells and gives the cell's centre, 4 units a cell plus 2: 3 * 4 + 2 = 14 and 5
    // * 4 + 2 = 22. Mode 1 takes world units as they are.
    location.SetFromInts(0, 3, 5);
    EXPECT_EQ(location, CLocation(14.0f, 22.0f));
    location.SetFromInts(1, 3, 5);
    EXPECT_EQ(location, CLocation(3.0f, 5.0f));
    location.SetFromFloats(0, 0.5f, 1.0f);
    EXPECT_EQ(location, CLocation(4.0f, 6.0f));
    // Mode 2 is neither, so the location from the call before must survive.
    location.SetFromInts(2, 100, 100);
    EXPECT_EQ(location, CLocation(4.0f, 6.0f));
}

TEST(MapLabel, WritesVersionTwoAndReadsItBack) {
    CMapLabel label;
    label.m_strText = L"Gr\u00fcne K\u00fcste";
    label.m_fAlpha = 0.75f;
    label.m_Location = CLocation(120.0f, 340.5f);
    label.m_iSize = 3;
    label.SetColour(1, 2, 3);  // not saved
    CByteStream s;
    label.Serialize(s);
    // The version as two bytes, low byte first, then the letter G as a 16-bit character.
    EXPECT_EQ(Hex(StreamBytes(s).substr(0, 4)), "02 00 47 00");

    s.SetPosition(0);
    CMapLabel read;
    ASSERT_TRUE(read.Deserialize(s));
    EXPECT_FALSE(s.HasOverrun());
    EXPECT_EQ(s.GetRemaining(), 0);
    EXPECT_EQ(read.m_strText, label.m_strText);
    EXPECT_EQ(read.m_fAlpha, 0.75f);
    EXPECT_EQ(read.m_Location, label.m_Location);
    EXPECT_EQ(read.m_iSize, 3);
    // The new label still has its own starting colour, not the red of 1 set on the saved one.
    EXPECT_EQ(read.GetRed(), 255);
}

TEST(MapLabel, VersionOneTextIsEightBitAndWrittenBackAsVersionTwo) {
    // Version 1, "Caf\xe9" in Windows-1252, alpha 1.0, location (8, 16), size 2.
    CByteStream s = StreamOf(Bytes("01 00 43 61 66 E9 00 00 00 80 3F 00 00 00 41 00 00 80 41 02 00 00 00"));
    CMapLabel label;
    ASSERT_TRUE(label.Deserialize(s));
    EXPECT_EQ(label.m_strText, CString(L"Caf\u00e9"));
    EXPECT_EQ(label.m_fAlpha, 1.0f);
    EXPECT_EQ(label.m_Location, CLocation(8.0f, 16.0f));
    EXPECT_EQ(label.m_iSize, 2);

    CByteStream out;
    label.Serialize(out);
    // Each character now takes two bytes, and a 16-bit zero ends the text.
    EXPECT_EQ(Hex(StreamBytes(out).substr(0, 12)), "02 00 43 00 61 00 66 00 E9 00 00 00");
}

TEST(MapLabel, VersionZeroReadsNoText) {
    // Alpha follows the version directly: 0.5, then the location (10, 20) and size 4.
    CByteStream s = StreamOf(Bytes("00 00 00 00 00 3F 00 00 20 41 00 00 A0 41 04 00 00 00"));
    CMapLabel label;
    ASSERT_TRUE(label.Deserialize(s));
    EXPECT_TRUE(label.m_strText.IsEmpty());
    EXPECT_EQ(label.m_Location, CLocation(10.0f, 20.0f));
    EXPECT_EQ(label.m_iSize, 4);
}

TEST(MapLabel, ShortStreamFailsAndKeepsTheLabel) {
    CMapLabel label;
    label.m_strText = L"Old";
    label.m_iSize = 2;
    CByteStream full;
    CMapLabel other;
    other.m_strText = L"New text";
    other.Serialize(full);
    // The same label goes through every cut, so a field assigned before the read is known to be
    // complete would show up here. Deserialize may change the label only once everything has been
    // read.
    ForEachCutShort(StreamBytes(full), [&label](CByteStream& cut, size_t n) {
        EXPECT_FALSE(label.Deserialize(cut)) << n;
        EXPECT_EQ(label.m_strText, CString(L"Old")) << n;
        EXPECT_EQ(label.m_iSize, 2) << n;
    });
}

TEST(MapLabel, BoundsFollowWidthAndSizeClass) {
    struct Case {
        float x, y;
        int width, size;
        CLabelBounds expected;
    };
    // Left and right are x minus and plus half the width, and the top is y - 10. The height
    // depends on the size: 21, 26, 34 and 52 for sizes 1 to 4, and 12 for any other. In the last
    // row 5.5 - 10 = -4.5 becomes -4.
    const Case cases[] = {
        {100.0f, 50.0f, 101, 1, {50, 40, 150, 61}},   // half width 50 in integer division
        {100.0f, 50.0f, 40, 2, {80, 40, 120, 66}},
        {100.0f, 50.0f, 40, 3, {80, 40, 120, 74}},
        {100.0f, 50.0f, 40, 4, {80, 40, 120, 92}},
        {100.0f, 50.0f, 40, 9, {80, 40, 120, 52}},
        {5.5f, 3.0f, 20, 1, {-4, -7, 15, 14}},        // truncation towards zero
    };
    FakeMapDrawing drawing;
    for (const Case& c : cases) {
        CMapLabel label;
        label.m_Location = CLocation(c.x, c.y);
        label.m_strText = L"x";
        drawing.widthToReturn = c.width;
        label.Draw(drawing, false);  // renders at size 1, which sets the width
        // Changed after drawing, so the stored width stays as it is. Drawing at size 9 would set
        // it to 0.
        label.m_iSize = c.size;
        const CLabelBounds b = label.GetBounds();
        EXPECT_EQ(b.m_iLeft, c.expected.m_iLeft) << c.size;
        EXPECT_EQ(b.m_iTop, c.expected.m_iTop) << c.size;
        EXPECT_EQ(b.m_iRight, c.expected.m_iRight) << c.size;
        EXPECT_EQ(b.m_iBottom, c.expected.m_iBottom) << c.size;
    }
    CMapLabel odd;
    odd.m_iSize = 0;
    odd.m_Location = CLocation(10.0f, 30.0f);
    EXPECT_EQ(odd.GetBounds().m_iBottom - odd.GetBounds().m_iTop, 12);
}

TEST(MapLabel, HostilePositionGivesBoundsWithoutOverflow) {
    CMapLabel label;
    label.m_Location = CLocation(std::numeric_limits<float>::quiet_NaN(), 3.0e38f);
    const CLabelBounds b = label.GetBounds();
    EXPECT_EQ(b.m_iLeft, 0);
    // Left must have a defined result although NaN has no integer value, and the huge y is held at
    // the largest int. Bottom stays there too, so adding the height must not wrap round.
    EXPECT_EQ(b.m_iTop, std::numeric_limits<int>::max());
    EXPECT_EQ(b.m_iBottom, std::numeric_limits<int>::max());
}

TEST(MapLabel, DrawRendersOnlyWhenTextOrSizeChange) {
    FakeMapDrawing drawing;
    drawing.widthToReturn = 300;
    CMapLabel label;
    label.m_strText = L"Harbour";
    label.m_iSize = 2;
    label.m_Location = CLocation(500.0f, 200.0f);
    label.m_fAlpha = 0.6f;
    label.SetColour(255, 0, 51);

    label.Draw(drawing, false);
    label.Draw(drawing, false);
    ASSERT_EQ(drawing.renders.size(), 1u);
    EXPECT_EQ(drawing.renders[0].size, 2);
    EXPECT_EQ(label.GetWidth(), 300);

    // Two draws with two textures each: the rendering is reused, but the texture calls are made
    // every time.
    ASSERT_EQ(drawing.textures.size(), 4u);
    const auto& left = drawing.textures[0];
    const auto& right = drawing.textures[1];
    EXPECT_EQ(left.texture, 0);
    // Half of 300 taken from 500 gives 350, and y is 200 - 10 = 190. The second texture starts 256
    // further right, at 606.
    EXPECT_FLOAT_EQ(left.x, 350.0f);
    EXPECT_FLOAT_EQ(left.y, 190.0f);
    EXPECT_EQ(right.texture, 1);
    EXPECT_FLOAT_EQ(right.x, 606.0f);
    EXPECT_FLOAT_EQ(left.colour.m_fRed, 1.0f);
    EXPECT_FLOAT_EQ(left.colour.m_fGreen, 0.0f);
    // Colour bytes are scaled to the range 0 to 1: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(left.colour.m_fBlue, 0.2f);
    EXPECT_FLOAT_EQ(left.alpha, 0.6f);

    label.m_iSize = 3;
    label.Draw(drawing, false);
    label.m_strText = L"Port";
    label.Draw(drawing, false);
    // One render at first, one for the new size and one for the new text.
    EXPECT_EQ(drawing.renders.size(), 3u);
    EXPECT_TRUE(drawing.frames.empty());
}

TEST(MapLabel, SizeOutsideOneToFourRendersNothingAndFrameIsGrey) {
    FakeMapDrawing drawing;
    CMapLabel label;
    label.m_strText = L"Nowhere";
    label.m_iSize = 2;
    // A valid size comes first, so that there is an old rendering which the invalid size must not
    // show again.
    label.Draw(drawing, false);
    ASSERT_EQ(drawing.renders.size(), 1u);

    label.m_iSize = 5;
    drawing.textures.clear();
    label.Draw(drawing, true);
    EXPECT_EQ(drawing.renders.size(), 1u);
    EXPECT_TRUE(drawing.textures.empty());
    EXPECT_EQ(label.GetWidth(), 0);
    ASSERT_EQ(drawing.frames.size(), 1u);
    const auto& frame = drawing.frames[0];
    // The frame's right edge is one past that of the bounds. The frame appears because Draw was
    // passed true; its height of 12 is the one for sizes outside 1 to 4.
    EXPECT_EQ(frame.right, label.GetBounds().m_iRight + 1);
    EXPECT_EQ(frame.bottom - frame.top, 12);
    EXPECT_FLOAT_EQ(frame.colour.m_fRed, 0.8f);
}
