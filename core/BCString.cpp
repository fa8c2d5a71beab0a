/*
 * Cuts and tests short texts, builds random ids, computes checksums of byte ranges and decodes map
 * previews and scrambled byte blocks. Most functions work on their arguments alone, and larger
 * ones lean on smaller ones, as SplitAt does on TextBefore and TextAfter. Two pieces of state are
 * shared: an atomic counter for the unique ids, and a fixed id that replaces both kinds of
 * generated id while it is not empty. The fixed id has no lock, so set it before other threads ask
 * for ids.
 */
#include "core/BCString.h"
#include "core/FixedTimeId.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/IntegrityConstants.h"
#include "core/StringHelpersA.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/Number.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"

namespace {

std::atomic<uint32_t> g_uniqueIdCounter{0};
constexpr uint32_t kUniqueIdCounterLimit = 2000000000u;

const wchar_t kChecksumError[] = L"CBCString::GetChecksum Error";

// Tag search shared by the 8-bit and wide forms.
template <typename Str>
bool FindNextTagIn(const Str& text, int from, Str& tag, int& tagStart, int& after) {
    if (from < 0) from = 0;
    size_t open = text.find(typename Str::value_type('<'), static_cast<size_t>(from));
    size_t close = text.find(typename Str::value_type('>'), static_cast<size_t>(from));
    if (open == Str::npos || close == Str::npos) return false;
    // The searches are independent, so ">" may come first: in "a>b<c>" from 0, open is 3 and close
    // is 1, which gives an empty tag, tagStart 3 and after 2.
    tag = close > open ? text.substr(open + 1, close - open - 1) : Str();
    tagStart = static_cast<int>(open);
    after = static_cast<int>(close + 1);
    return true;
}

// Maps 0..61 to one character: 10 gives "a", 35 "z", 36 "A" and 61 "Z". The caller reduces the
// value modulo 62 first.
char ChecksumDigit(unsigned v) {
    if (v < 10) return static_cast<char>('0' + v);
    if (v < 36) return static_cast<char>('a' + (v - 10));
    return static_cast<char>('A' + (v - 36));
}

// The map-preview dictionary, in search order.
struct PreviewSymbol {
    char key;
    char cell;
    int count;            // cells of `cell`; 0 for a written-out run
    const char* written;  // the written-out run, or null
};

// Keys are case-sensitive: "b" stands for two cells of "1", "B" for 32 cells of "4". Each key
// occurs once, so the decoder stops at its first match.
constexpr PreviewSymbol kPreviewSymbols[] = {
    {'0', '0', 1, nullptr}, {'1', '1', 1, nullptr}, {'2', '2', 1, nullptr}, {'3', '3', 1, nullptr},
    {'4', '4', 1, nullptr}, {'5', '5', 1, nullptr}, {'6', '6', 1, nullptr}, {'7', '7', 1, nullptr},
    {'8', '8', 1, nullptr}, {'9', '9', 1, nullptr}, {'a', 'a', 1, nullptr},
    {'b', '1', 2, nullptr}, {'c', '1', 3, nullptr}, {'d', '1', 4, nullptr}, {'e', '1', 8, nullptr},
    {'f', '1', 16, nullptr}, {'g', '1', 32, nullptr}, {'h', '1', 64, nullptr}, {'i', '1', 128, nullptr},
    {'j', '1', 256, nullptr},
    {'k', '2', 2, nullptr}, {'l', '2', 3, nullptr}, {'m', '2', 4, nullptr}, {'n', '2', 8, nullptr},
    {'o', '2', 16, nullptr}, {'p', '2', 32, nullptr},
    {'q', '3', 2, nullptr}, {'r', '3', 3, nullptr}, {'s', '3', 4, nullptr}, {'t', '3', 8, nullptr},
    {'u', '3', 16, nullptr}, {'v', '3', 32, nullptr},
    {'w', '4', 2, nullptr}, {'x', '4', 3, nullptr}, {'y', '4', 4, nullptr}, {'z', '4', 8, nullptr},
    {'A', '4', 16, nullptr}, {'B', '4', 32, nullptr},
    {'C', '5', 2, nullptr}, {'D', '5', 3, nullptr}, {'E', '5', 4, nullptr}, {'F', '5', 8, nullptr},
    {'G', '5', 16, nullptr}, {'H', '5', 32, nullptr},
    {'I', '6', 2, nullptr}, {'J', '6', 3, nullptr}, {'K', '6', 4, nullptr}, {'L', '6', 8, nullptr},
    {'M', '6', 16, nullptr}, {'N', '6', 32, nullptr},
    {'O', '0', 2, nullptr}, {'P', '0', 3, nullptr}, {'Q', '0', 4, nullptr}, {'R', '0', 8, nullptr},
    {'S', '0', 16, nullptr}, {'T', '0', 32, nullptr}, {'U', '0', 64, nullptr}, {'V', '0', 128, nullptr},
    {'W', '0', 256, nullptr},
    {'X', 0, 0, "12"}, {'Y', 0, 0, "21"}, {'!', 0, 0, "777"}, {'@', 0, 0, "78887"},
    {'#', 0, 0, "79997"}, {'$', 0, 0, "7aaa7"},
};

// Three decimal digits can say at most 999 cells a side.
constexpr int kMaxPreviewSide = 999;

}  // namespace

// An empty prefix gives false here, while EndsWith gives true for an empty suffix.
bool CBCString::StartsWith(const CString& text, const CString& prefix) {
    if (text.IsEmpty() || prefix.IsEmpty() || text.GetLength() < prefix.GetLength()) return false;
    return text.Str().compare(0, prefix.Str().size(), prefix.Str()) == 0;
}

bool CBCString::EndsWith(const CString& text, const CString& suffix) {
    const std::wstring& t = text.Str();
    const std::wstring& s = suffix.Str();
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // compare would throw.
    return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

CString CBCString::TextBefore(const CString& text, const CString& token) {
    size_t at = text.Str().find(token.Str());
    return at == std::wstring::npos ? text : CString(text.Str().substr(0, at));
}

CString CBCString::TextAfter(const CString& text, const CString& token) {
    size_t at = text.Str().find(token.Str());
    return at == std::wstring::npos ? CString() : CString(text.Str().substr(at + token.Str().size()));
}

CString CBCString::TextBetween(const CString& text, const CString& start, const CString& end) {
    const std::wstring& t = text.Str();
    size_t from = t.find(start.Str());
    if (from == std::wstring::npos) return CString();
    from += start.Str().size();
    size_t to = t.find(end.Str(), from);
    if (to == std::wstring::npos) return CString();
    return CString(t.substr(from, to - from));
}

void CBCString::SplitAt(const CString& text, const CString& separator, CString& key, CString& value) {
    // Both cuts are at the first separator: "a = b = c" split at "=" gives "a" and "b = c".
    // Without a separator the whole text becomes the key and the value is empty. key is written
    // before text is read again, so they must not be the same object.
    key = TextBefore(text, separator);
    value = TextAfter(text, separator);
    key.Trim(L' ');
    value.Trim(L' ');
}

void CBCString::SplitAtA(const std::string& text, const std::string& separator, std::string& key,
                         std::string& value) {
    auto trimSpaces = [](std::string s) {
        size_t first = s.find_first_not_of(' ');
        if (first == std::string::npos) return std::string();
        return s.substr(first, s.find_last_not_of(' ') - first + 1);
    };
    key = trimSpaces(TextBeforeA(text, separator));
    value = trimSpaces(TextAfterA(text, separator));
}

int CBCString::CountLines(const CString& text) {
    if (text.IsEmpty()) return 0;
    return 1 + static_cast<int>(std::count(text.Str().begin(), text.Str().end(), L'\n'));
}

CString CBCString::FileNameFromPath(const CString& path) {
    size_t at = path.Str().find_last_of(L"/\\");
    return at == std::wstring::npos ? path : CString(path.Str().substr(at + 1));
}

CString CBCString::FileTitleFromPath(const CString& path) {
    // Cutting the folders off first keeps a dot in a folder name from counting: "x.y/a.b.txt"
    // gives "a.b". A name like ".cfg" gives the empty text.
    CString name = FileNameFromPath(path);
    int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CBCString::EscapeAngleBrackets(const CString& text) {
    CString out = text;
    out.Replace(L"<", L"&lt;");
    out.Replace(L">", L"&gt;");
    return out;
}

CString CBCString::StripAngleBrackets(const CString& text) {
    CString out = text;
    out.Remove(L'<');
    out.Remove(L'>');
    return out;
}

std::string CBCString::StripAngleBrackets(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '<' && c != '>') out += c;
    return out;
}

bool CBCString::FindNextTag(const std::string& text, int from, std::string& tag, int& tagStart, int& after) {
    return FindNextTagIn(text, from, tag, tagStart, after);
}

bool CBCString::FindNextTagW(const CString& text, int from, CString& tag, int& tagStart, int& after) {
    std::wstring found;
    if (!FindNextTagIn(text.Str(), from, found, tagStart, after)) return false;
    tag = CString(std::move(found));
    return true;
}

CString CBCString::RandomAlphanumeric(int n) { return CString(qel::AnsiToWide(RandomAlphanumericA(n))); }

CString CBCString::RandomDigits(int n) { return CString(qel::AnsiToWide(RandomDigitsA(n))); }

namespace {
CString g_strFixedTimeId;  // set by tests only, before the ids are made
}  // namespace

void qel::SetFixedTimeId(const CString& id) { g_strFixedTimeId = id; }
bool qel::IsTimeIdFixed() { return !g_strFixedTimeId.IsEmpty(); }

CString CBCString::MakeTimeId() {
    if (!g_strFixedTimeId.IsEmpty()) return g_strFixedTimeId;
    qel::SystemTime t = qel::GetLocalSystemTime();
    return FormatString(L"%04u%02u%02u-%02u%02u%02u.%u.%d", unsigned(t.year), unsigned(t.month), unsigned(t.day),
                        unsigned(t.hour), unsigned(t.minute), unsigned(t.second), qel::GetMillisecondClock(),
                        qel::Rand());
}

CString CBCString::AppendTimeId(const CString& text) { return text + MakeTimeId(); }

CString CBCString::MakeUniqueId() {
    if (!g_strFixedTimeId.IsEmpty()) return g_strFixedTimeId;
    // When another thread changes the counter first, the failed exchange reloads value and next is
    // worked out again, so two threads cannot take the same step.
    uint32_t value = g_uniqueIdCounter.load();
    uint32_t next;
    do {
        // 1,999,999,999 steps to 2,000,000,000, and that steps to 0. A larger value set through
        // SetUniqueIdCounter also steps to 0.
        next = value + 1 > kUniqueIdCounterLimit ? 0 : value + 1;
    } while (!g_uniqueIdCounter.compare_exchange_weak(value, next));

    qel::SystemTime t = qel::GetLocalSystemTime();
    uint64_t counter = static_cast<uint64_t>(qel::GetPerformanceCounter());
    // There is no pointer on a headless or remote run; the counter and the clocks keep ids apart.
    unsigned cursorX = 0, cursorY = 0;
    return FormatString(L"%04u%02u%02u.%02u%02u%02u.%u.%u%u.%u%u.%d.%u", unsigned(t.year), unsigned(t.month),
                        unsigned(t.day), unsigned(t.hour), unsigned(t.minute), unsigned(t.second),
                        qel::GetMillisecondClock(), unsigned(counter >> 32), unsigned(counter & 0xFFFFFFFFu),
                        cursorX, cursorY, qel::Rand(), unsigned(next));
}

void CBCString::SetUniqueIdCounter(uint32_t value) { g_uniqueIdCounter.store(value); }

CString CBCString::ReadTextFile(const CString& path) {
    std::string bytes;
    if (!qel::ReadFileBytes(path, bytes)) return CString();
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::wstring text = qel::FromUtf16LEBytes(bytes.data() + 2, bytes.size() - 2);
        // The NUL is looked for after decoding, since UTF-16LE stores "A" as the bytes 41 00;
        // cutting the raw bytes would end the text inside its first letter.
        size_t nul = text.find(L'\0');
        if (nul != std::wstring::npos) text.resize(nul);
        return CString(std::move(text));
    }
    size_t nul = bytes.find('\0');
    if (nul != std::string::npos) bytes.resize(nul);
    return CString(qel::AnsiToWide(bytes));
}

uint32_t CBCString::GetXorChecksum(const void* data, int start, int end) {
    if (end < start) {
        qel::ShowMessageBox(kChecksumError, CString(), MB_OK);
        return 0;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint8_t state[4] = {0, 0, 0, 0};
    if (bytes) {
        uint32_t n = static_cast<uint32_t>(end - start);
        // Lanes are counted from start, not from the beginning of data, so equal ranges give equal
        // results wherever they lie. The bytes 01 02 03 04 05 leave 04 02 03 04, returned as
        // 0x04030204.
        for (uint32_t i = 0; i < n; ++i) state[i % 4] ^= bytes[start + i];
    }
    return uint32_t(state[0]) | uint32_t(state[1]) << 8 | uint32_t(state[2]) << 16 | uint32_t(state[3]) << 24;
}

std::string CBCString::GetChecksum(const void* data, int start, int end) {
    using namespace qel::integrity;
    uint32_t n = 0;
    // Unlike GetXorChecksum, a reversed range does not return early: n stays 0, the state stays
    // zero and the result is a full-length text of "0" digits. Null data does the same without the
    // message.
    if (end < start) qel::ShowMessageBox(kChecksumError, CString(), MB_OK);
    else if (data) n = static_cast<uint32_t>(end - start);

    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint8_t state[kChecksumStateBytes] = {};
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a = bytes[start + i] ^ static_cast<uint8_t>(kChecksumKey[i % kChecksumKeyLength]);
        // Each input byte, mixed with the repeating key, is XORed into five slots, some of which
        // may coincide. The slots depend on i as well as on the byte, so the order of the bytes
        // counts too.
        state[(a ^ i) % kChecksumStateBytes] ^= static_cast<uint8_t>(a ^ kChecksumStepConstants[0]);
        for (int step = 0; step < 4; ++step) {
            uint32_t p = (a + (i ^ kChecksumMasks[step])) % kChecksumStateBytes;
            state[p] ^= static_cast<uint8_t>(a ^ kChecksumStepConstants[step + 1]);
        }
    }

    std::string out;
    out.reserve(2 * kChecksumStateBytes);
    // Each set of weights makes one pass over the whole state and gives one character per state
    // byte. The weights of the set bits are added up; a sum of 75 leaves 13 modulo 62 and prints
    // as "d".
    for (const auto& weights : kChecksumWeights) {
        for (uint8_t b : state) {
            unsigned sum = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (b & (1u << bit)) sum += weights[bit];
            out += ChecksumDigit(sum % 62);
        }
    }
    return out;
}

std::string CBCString::GetFixedChecksumText(const void*, int, int) { return qel::integrity::kFixedChecksumText; }

std::string CBCString::GetFixedChecksumText(const std::string&) { return qel::integrity::kFixedChecksumText; }

std::string CBCString::GetFixedChecksumText(const std::string&, const std::string&) {
    return qel::integrity::kFixedChecksumText;
}

std::string CBCString::DecodeMapPreview(const std::string& text, int& width, int& height) {
    width = 0;
    height = 0;
    // Layout: one version digit, three digits of width, three of height, then symbols from index
    // 7. "1003002bkO" is 3 x 2 cells and decodes to "112200".
    long version = qel::Atol(text.substr(0, 1));
    if (version >= 2) return std::string();
    // substr throws when its start lies past the end, so a header cut short yields empty text
    // instead.
    long w = qel::Atol(text.size() > 1 ? text.substr(1, 3) : std::string());
    long h = qel::Atol(text.size() > 4 ? text.substr(4, 3) : std::string());
    // A negative or oversized side is damage: it must not drive the decoding.
    if (w < 0 || h < 0 || w > kMaxPreviewSide || h > kMaxPreviewSide) return std::string();
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    const long total = w * h;

    std::string cells;
    long count = 0;
    for (size_t i = 7; i < text.size(); ++i) {
        for (const PreviewSymbol& symbol : kPreviewSymbols) {
            if (symbol.key != text[i]) continue;
            if (symbol.written) {
                cells += symbol.written;
                count += static_cast<long>(std::strlen(symbol.written));
            } else {
                cells.append(static_cast<size_t>(symbol.count), symbol.cell);
                count += symbol.count;
            }
            break;
        }
        // Bounds the result: it can exceed width * height by at most 256 cells, the longest run.
        // Text that ends early gives fewer cells, so a caller must check the length before
        // indexing by row and column.
        if (count > total) break;
    }
    return cells;
}

bool IsEqualToWide(const std::string& text, const CString& wide) { return text == qel::WideToAnsi(wide); }

void UnscrambleBuffer(unsigned char* buffer, size_t length, const std::string& key, int mode) {
    if (mode != kUnscramble || !buffer || length == 0 || key.empty()) return;
    const size_t keyLength = key.size();
    auto keyCode = [&](size_t i) { return static_cast<unsigned char>(key[i % keyLength]); };

    // Runs from the last byte to the first; the order matters because buffer[j] may itself be
    // changed by this pass. With length 10 and key code 65, byte 8 is XORed with byte (8 + 65) %
    // 10 = 3.
    for (size_t i = length; i-- > 0;) {
        size_t j = (i + keyCode(i)) % length;
        // XORing a byte with itself would make it 0 and lose its value.
        if (j != i) buffer[i] ^= buffer[j];
    }
    uint64_t s = 0;
    for (size_t k = 0; k < length; ++k) {
        // Folds the high half into the low half: 0xA7 becomes 0xAD, whose low half adds 13 to the
        // sum.
        buffer[k] ^= static_cast<unsigned char>(buffer[k] >> 4);
        s += buffer[k] & 0x0F;
    }
    // Both values depend on the sum over the whole buffer, so the loops before and after cannot be
    // merged.
    const unsigned char evenValue = qel::integrity::UnscrambleEvenValue(s);
    const unsigned char oddValue = qel::integrity::UnscrambleOddValue(s);
    for (size_t k = 0; k < length; ++k) {
        unsigned char b = buffer[k] ^ (k % 2 == 0 ? evenValue : oddValue);
        unsigned char c = keyCode(k);
        // The result wraps modulo 256: with b = 1 and c = 3, (1 ^ 3) - 3 is -1, stored as 0xFF.
        buffer[k] = static_cast<unsigned char>((b ^ c) - c);
    }
}
