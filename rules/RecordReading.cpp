/*
 * Reads counts, texts and name lists from binary records and converts rules values. Counts pass
 * through Bound before a loop relies on them, and failures are recorded in the stream as an
 * overrun, which stops later reading in ReadNameList.
 */
#include "rules/RecordReading.h"

#include <cmath>
#include <limits>

#include "core/ByteStream.h"

namespace qel::rules {

namespace {
// The product is formed in long long, so a huge count can't wrap around and pass. Ten items of 2
// bytes with 16 bytes left need 20 and are refused.
int Bound(CByteStream& stream, long long count, int minBytes, int cap) {
    const long long room = stream.GetRemaining();
    if (count < 0 || count > cap || count * minBytes > room) {
        stream.SetOverrun();
        return -1;
    }
    return static_cast<int>(count);
}
}  // namespace

int ReadCount32(CByteStream& stream, int minBytes, int cap) {
    if (stream.GetRemaining() < 4) {
        stream.GetInt32();  // marks the overrun
        return -1;
    }
    return Bound(stream, stream.GetInt32(), minBytes, cap);
}

int ReadCount8(CByteStream& stream, int minBytes) {
    if (stream.GetRemaining() < 1) {
        stream.GetByte();
        return -1;
    }
    // A minimum of 0 is raised to 1, so the remaining bytes always limit the count.
    return Bound(stream, stream.GetByte(), minBytes > 0 ? minBytes : 1, kNoCountCap);
}

CString ReadText(CByteStream& stream, bool ansi) {
    CString text;
    // Nothing left: an overrun without asking the stream to search an empty block.
    if (stream.GetRemaining() == 0) {
        stream.SetOverrun();
        return text;
    }
    if (ansi)
        stream.ReadAnsiString(text);
    else
        stream.ReadUnicodeString(text);
    return text;
}

bool ReadNameList(CByteStream& stream, bool ansi, std::vector<CString>& out) {
    const int count = ReadCount32(stream, ansi ? 1 : 2);
    for (int i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString name = ReadText(stream, ansi);
        if (!name.IsEmpty()) out.push_back(std::move(name));
    }
    // Reports only on the count; an overrun inside a name shows in the stream.
    return count >= 0;
}

CString BreaksToLineFeeds(CString text) {
    text.Replace(L"<br>", L"\n");
    text.Replace(L"<br/>", L"\n");
    return text;
}

int TruncateToInt(double value) {
    // NaN fails both comparisons below and would otherwise reach the cast.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace qel::rules
