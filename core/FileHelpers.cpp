/*
 * Reads and writes whole text files, formats numbers and booleans, and offers small list, float
 * and random helpers. The readers load the raw bytes first and decode them afterwards; the writers
 * encode the full text before handing it over in a single atomic write. The functions keep no
 * state here, and only RandomFloat depends on outside state, the qel::Rand sequence.
 */
#include "core/FileHelpers.h"

#include <cmath>

#include "platform/File.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"

CStringA ReadAnsiTextFile(const CString& path) {
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes)) return CStringA();
    return qel::FromTextModeLineEnds(bytes);
}

CString ReadUnicodeTextFile(const CString& path) {
    std::string bytes;
    // The size test also keeps the subtraction below from wrapping around for files shorter than
    // the mark.
    if (!qel::ReadFileBytes(path, bytes) || bytes.size() <= 2) return CString();
    return CString(qel::FromUtf16LEBytes(bytes.data() + 2, bytes.size() - 2));
}

bool WriteAnsiTextFile(const CString& path, const CString& text) {
    return qel::WriteFileAtomic(path, qel::ToTextModeLineEnds(qel::WideToAnsi(text)));
}

bool WriteUnicodeTextFile(const CString& path, const CString& text) {
    return qel::WriteFileAtomic(path, std::string("\xFF\xFE", 2) + qel::ToUtf16LEBytes(text.Str()));
}

CString IntAsString(int value) { return FormatString(L"%d", value); }

CStringA IntAsStringA(int value) { return FormatStringA("%d", value); }

CString FloatAsString(float value) { return FormatString(L"%f", static_cast<double>(value)); }

CString FloatAsString_SignificantDigits(float value) {
    // NaN fails every comparison: it would skip both loops below and leave the format index at -1.
    if (std::isnan(value)) return CString(L"FloatAsString_SignificantDigits - Error");
    const wchar_t* format;
    if (value >= 1.0f) {
        int divisions = 0;
        // Counts digits before the point, up to three: 5 gives one and prints as 5.0, 50 gives two
        // and prints as 50. The limit also ends the loop for infinity.
        for (float q = value; q >= 1.0f && divisions < 3; q /= 10.0f) ++divisions;
        format = divisions == 1 ? L"%0.1f" : L"%0.0f";
    } else {
        int multiplications = 0;
        // Counts the steps needed to reach 1: 0.05 takes two and picks "%0.3f", giving 0.050. A
        // value below 1 takes at least one step, so the index starts at 0; zero and negative
        // values use up all five and get the last format.
        for (float p = value; p < 1.0f && multiplications < 5; p *= 10.0f) ++multiplications;
        static const wchar_t* const kFormats[] = {L"%0.2f", L"%0.3f", L"%0.4f", L"%0.5f", L"%0.5f"};
        format = kFormats[multiplications - 1];
    }
    return FormatString(format, static_cast<double>(value));
}

CString BoolAsString(bool value) { return CString(value ? L"1" : L"0"); }

CStringA BoolAsStringA(bool value) { return value ? "1" : "0"; }

void SplitString(const CString& text, wchar_t separator, std::array<CString, 10>& pieces) {
    size_t count = 0;
    int start = 0;
    for (;;) {
        // Neighbouring separators give empty pieces: "a,,b" yields "a", "" and "b". An empty text
        // still sets pieces[0].
        int at = text.Find(separator, start);
        if (at < 0) {
            pieces[count] = text.Mid(start);
            return;
        }
        pieces[count++] = text.Mid(start, at - start);
        if (count == pieces.size()) return;
        start = at + 1;
    }
}

bool StringListContains(const CString& text, const std::vector<CString>& list) {
    for (const CString& s : list)
        if (s == text) return true;
    return false;
}

float TruncateFloat(float x) { return std::trunc(x); }

float RandomFloat(float a, float b) {
    if (b - a <= 0.0f) return b;
    return a + (b - a) * static_cast<float>(qel::Rand()) / static_cast<float>(qel::kRandMax);
}

float SoftStep(float a, float b, float x) {
    float half = (b - a) / 2.0f;
    float mid = a + half;
    // An empty range is a plain step (the formula would divide by zero).
    if (half == 0.0f) return x < mid ? 0.0f : (x > mid ? 1.0f : 0.5f);
    // The weight falls with the distance from the middle, measured in half widths. For a = 0 and b
    // = 10, x = 0 gives 0.5 / 2 = 0.25, and x = 15 gives 1 - 0.5 / 3, about 0.83.
    float w = 0.5f / (std::fabs(x - mid) / half + 1.0f);
    return x < mid ? w : 1.0f - w;
}
