/*
 * Pins the random sequence, number parsing and file helpers to fixed expected values. The random
 * tests seed the calling thread, draw, and compare with draws from a second thread, which is
 * joined before its result is read. The file test works in its own temporary folder and fills it
 * step by step, so each listing depends on the writes before it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include <vector>

#include "platform/File.h"
#include "platform/Number.h"
#include "platform/Random.h"
#include "support/TestSupport.h"

namespace {
// Widens char by char, which holds only for ASCII such as the digits and signs passed here.
std::wstring WideOf(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }
}  // namespace

TEST(RandomTest, MatchesTheMsvcSequencePerThread) {
    qel::SRand(1);
    // The first values of MSVC's rand() after srand(1).
    EXPECT_EQ(qel::Rand(), 41);
    EXPECT_EQ(qel::Rand(), 18467);
    EXPECT_EQ(qel::Rand(), 6334);
    // Back to the start, so that the last draw tells the threads apart: it gives 41 if the other
    // thread left this sequence alone, and 18467 if both drew from one.
    qel::SRand(1);
    int other = -1;
    std::thread([&] { other = qel::Rand(); }).join();  // a new thread starts at seed 1
    EXPECT_EQ(other, 41);
    EXPECT_EQ(qel::Rand(), 41);
}

TEST(RandomTest, AScopedSequenceDrawsTheSameOnAnyThreadAndLeavesTheThreadsOwn) {
    auto drawsOfSeven = [] {
        // The three draws fill the vector before this object is destroyed, so all of them come
        // from seed 7. The braces also fix their order, left to right.
        const qel::CScopedRandSequence draws(7);
        return std::vector<int>{qel::Rand(), qel::Rand(), qel::Rand()};
    };
    qel::SRand(1);
    const std::vector<int> here = drawsOfSeven();
    EXPECT_EQ(qel::Rand(), 41);  // the thread's own sequence goes on where it was
    std::vector<int> there;
    std::thread([&] {
        // Moves this thread's own sequence off its start, so equal results show that the scoped
        // draws don't depend on where the thread stood.
        qel::Rand();
        there = drawsOfSeven();
    }).join();
    EXPECT_EQ(here, there);
}

TEST(NumberTest, ParsesLikeTheCLibrary) {
    EXPECT_EQ(qel::Atol("  42abc"), 42);
    EXPECT_EQ(qel::Atol("-7"), -7);
    EXPECT_EQ(qel::Atol("x1"), 0);
    EXPECT_EQ(qel::Wtol(L"12=Hello"), 12);
    EXPECT_DOUBLE_EQ(qel::Atof("1.5e2x"), 150.0);
    EXPECT_DOUBLE_EQ(qel::Atof(" -0.25"), -0.25);
    EXPECT_DOUBLE_EQ(qel::Atof(""), 0.0);
}

TEST(NumberTest, IntegersSaturateAtThirtyTwoBits) {
    // The files were written where long is 32 bits; the callers keep the result in an int.
    struct Case {
        const char* text;
        long expected;
    };
    // Each limit is tried exactly and beyond: 2147483648 is one too many and gives 2147483647. The
    // lowest value is written as a subtraction because 2147483648 doesn't fit a 32-bit long.
    const Case cases[] = {
        {"2147483647", 2147483647L},   {"2147483648", 2147483647L},  {"99999999999", 2147483647L},
        {"-2147483648", -2147483647L - 1}, {"-3000000000", -2147483647L - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::Atol(c.text), c.expected) << c.text;
        EXPECT_EQ(qel::Wtol(WideOf(c.text)), c.expected) << c.text;
    }
}

TEST(NumberTest, FloatsTakeOneSign) {
    struct Case {
        const char* text;
        double expected;
    };
    // A second sign ends the number before its first digit, so "+-5" gives 0, not -5.
    const Case cases[] = {{"+-5", 0.0}, {"-+5", 0.0}, {"--1", 0.0}, {"+2.5", 2.5}, {"-2.5", -2.5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(qel::Atof(c.text), c.expected) << c.text;
}

TEST(FileTest, AtomicWriteListingAndLineEnds) {
    qel::test::TempDir dir;
    CString path = dir.File(L"a.game");
    ASSERT_TRUE(qel::WriteFileAtomic(path, std::string("one")));
    ASSERT_TRUE(qel::WriteFileAtomic(path, std::string("two")));
    EXPECT_EQ(qel::test::ReadAll(path), "two");
    qel::test::WriteAll(dir.File(L"b.map"), "x");
    EXPECT_EQ(qel::ListFolder(dir.Path(), L"*.game"), std::vector<CString>{L"a.game"});
    // The two are a.game and b.map: writing a.game twice leaves one entry.
    EXPECT_EQ(qel::ListFolder(dir.Path(), L"*.*").size(), 2u);
    // A write into a missing folder fails and creates nothing.
    EXPECT_FALSE(qel::WriteFileAtomic(dir.File(L"missing/x"), std::string("y")));
    EXPECT_EQ(qel::ToTextModeLineEnds("a\nb"), "a\r\nb");
    EXPECT_EQ(qel::FromTextModeLineEnds("a\r\nb\rc"), "a\nb\rc");
    // Only a '\r' right before a '\n' goes, wherever the pair stands.
    for (const auto& [text, plain] : std::vector<std::pair<std::string, std::string>>{
             {"", ""}, {"\r\n", "\n"}, {"\r\r\n", "\r\n"}, {"\r\n\r\n", "\n\n"}, {"x\r", "x\r"},
             {"\n\r", "\n\r"}, {std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)}})
        EXPECT_EQ(qel::FromTextModeLineEnds(text), plain) << text.size() << " bytes";
}
