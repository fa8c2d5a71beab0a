/*
 * Keeps a growing block of bytes with one position for reading and writing, and codes numbers,
 * texts and blobs in it, low byte first. Writes pass through Reserve, which replaces the block
 * when it is too small, so pointers into it do not outlast a write. A failed read or write sets
 * the overrun mark and the stream goes on, which lets a caller read many fields and test the mark
 * once at the end. Peeks leave position and mark alone. Whole files are loaded into the block or
 * saved from it.
 */
#include "core/ByteStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "core/LanguageTable.h"
#include "platform/File.h"
#include "platform/HostServices.h"
#include "platform/TextCodec.h"

namespace {
const wchar_t kLoadFailedText[] = L"Error: Load failed.  Bad data.";

// Blocks from this size on (saved games, their loads) are mapped apart in
// whole large pages: on the virtual machines we run on each first touch of a
// small page costs some 25 us, some 25 ms for a 4 MB save, against well under
// a millisecond for the same bytes in large pages.
constexpr size_t kMappedBlock = size_t{1} << 20;
// NewBlock rounds sizes up to this and aligns the start to it, as a large page can only back a
// range that is aligned and whole.
constexpr size_t kLargePage = size_t{2} << 20;

// Builds checked for memory faults keep every block on the heap, where the
// checker sees a read past its end.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif
}  // namespace

// A mapped size of 0 stands for a block from new[]. The size travels with the pointer because
// munmap needs the length, which the stream's capacity does not give after rounding.
void qel::SStreamBlockFree::operator()(unsigned char* block) const noexcept {
    if (m_uMapped > 0) {
        ::munmap(block, m_uMapped);
    } else {
        delete[] block;
    }
}

// Returns a null block when memory runs out. The contents are not to be relied on, as the heap
// path leaves them unset.
CByteStream::Block CByteStream::NewBlock(size_t n) {
    if (kMapLargeBlocks && n >= kMappedBlock) {
        // For n = 3 MB this is 4 MB, and 6 MB are asked for. If the mapping starts 1 MB past a
        // large page's edge, lead is 1 MB, and 1 MB is given back at each end.
        const size_t mapped = (n + kLargePage - 1) / kLargePage * kLargePage;
        // One large page more, to start the block on a large page's edge.
        const size_t asked = mapped + kLargePage;
        void* at = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at != MAP_FAILED) {
            auto* start = static_cast<unsigned char*>(at);
            // The outer remainder turns a full page into 0 when the start is already aligned.
            const size_t lead = (kLargePage - reinterpret_cast<uintptr_t>(start) % kLargePage) % kLargePage;
            if (lead > 0) ::munmap(start, lead);
            if (asked - lead > mapped) ::munmap(start + lead + mapped, asked - lead - mapped);
            ::madvise(start + lead, mapped, MADV_HUGEPAGE);
            // The deleter gets the trimmed size: the ends are unmapped already and must not be
            // released again with the block. The result of madvise is not looked at, since the
            // memory works without large pages too.
            return Block(start + lead, qel::SStreamBlockFree{mapped});
        }
    }
    // Small blocks come from here, and large ones too when the mapping was refused.
    return Block(new (std::nothrow) unsigned char[n]);
}

CByteStream::CByteStream() = default;

CByteStream::~CByteStream() {
    m_iPosition = m_iLength = m_iCapacity = 0;
}

CByteStream::CByteStream(const CByteStream& other) { *this = other; }

CByteStream& CByteStream::operator=(const CByteStream& other) {
    if (this == &other) return *this;
    m_pData.reset();
    m_iCapacity = 0;
    if (other.m_iCapacity > 0) {
        // The copy takes the full capacity, not just the length, so it has the same room left for
        // writing. Only the bytes up to the length are copied.
        m_pData = NewBlock(static_cast<size_t>(other.m_iCapacity));
        if (m_pData) {
            m_iCapacity = other.m_iCapacity;
            std::memcpy(m_pData.get(), other.m_pData.get(), static_cast<size_t>(other.m_iLength));
        }
    }
    m_iGrowBy = other.m_iGrowBy;
    m_iPosition = other.m_iPosition;
    m_iLength = m_pData ? other.m_iLength : 0;
    m_bOverrun = other.m_bOverrun;
    return *this;
}

CByteStream::CByteStream(CByteStream&& other) noexcept { *this = std::move(other); }

CByteStream& CByteStream::operator=(CByteStream&& other) noexcept {
    if (this == &other) return *this;
    m_pData = std::move(other.m_pData);
    m_iGrowBy = other.m_iGrowBy;
    m_iPosition = other.m_iPosition;
    m_iLength = other.m_iLength;
    m_iCapacity = other.m_iCapacity;
    m_bOverrun = other.m_bOverrun;
    // The block has moved away, so the capacity has to drop to 0 with it; otherwise a write to the
    // old stream would go through a null pointer.
    other.m_iPosition = other.m_iLength = other.m_iCapacity = 0;
    other.m_bOverrun = false;
    return *this;
}

bool CByteStream::Reserve(int n) {
    if (n <= m_iCapacity) return true;
    // Half the block again (at least m_iGrowBy), so that a stream written a
    // few bytes at a time is copied a logarithmic number of times.
    long long candidate = static_cast<long long>(m_iCapacity) + std::max(m_iGrowBy, m_iCapacity / 2);
    // With a capacity of 1000 and m_iGrowBy at 256, a need of 1200 gives 1500, while a need of
    // 5000 exceeds that and gives 5256.
    if (candidate <= n) candidate = static_cast<long long>(n) + m_iGrowBy;
    if (candidate > INT_MAX) candidate = INT_MAX;
    if (candidate < n) return false;
    // The old block stays until the new one is filled, so a failure leaves the stream with its
    // bytes and capacity unchanged.
    Block block = NewBlock(static_cast<size_t>(candidate));
    if (!block) return false;
    if (m_iLength > 0) std::memcpy(block.get(), m_pData.get(), static_cast<size_t>(m_iLength));
    m_pData = std::move(block);
    m_iCapacity = static_cast<int>(candidate);
    return true;
}

// Bytes added by a greater length are not set, and the position does not move, so the caller has
// to fill the former and mind the latter.
void CByteStream::SetLength(int n) {
    if (n < 0) n = 0;
    if (!Reserve(n)) {
        m_bOverrun = true;
        return;
    }
    m_iLength = n;
}

void CByteStream::ShrinkToFit() {
    if (m_iCapacity == m_iLength) return;
    if (m_iLength == 0) {
        m_pData.reset();
        m_iCapacity = 0;
        return;
    }
    Block block = NewBlock(static_cast<size_t>(m_iLength));
    // Without memory for the smaller block the stream keeps the larger one, which is still valid.
    if (!block) return;
    std::memcpy(block.get(), m_pData.get(), static_cast<size_t>(m_iLength));
    m_pData = std::move(block);
    m_iCapacity = m_iLength;
}

// ---------------------------------------------------------------------------
// Writing

bool CByteStream::WriteBytes(const void* data, int n) {
    if (n <= 0) return true;
    // The first test comes before the sum, which could otherwise overflow an int.
    if (m_iPosition > INT_MAX - n || !Reserve(m_iPosition + n)) {
        m_bOverrun = true;
        return false;
    }
    std::memcpy(m_pData.get() + m_iPosition, data, static_cast<size_t>(n));
    m_iPosition += n;
    // A write before the end replaces bytes and keeps the length; it grows only when the position
    // passes it.
    if (m_iPosition > m_iLength) m_iLength = m_iPosition;
    return true;
}

// Hands out room for n bytes at the position but moves neither position nor length. The pointer
// holds only until the block is next replaced.
unsigned char* CByteStream::ClaimGrowing(int n) {
    if (n < 0 || m_iPosition > INT_MAX - n || !Reserve(m_iPosition + n)) {
        m_bOverrun = true;
        return nullptr;
    }
    return m_pData.get() + m_iPosition;
}

void CByteStream::WriteInt32Growing(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    // Shifting bytes out one by one fixes the order whatever the machine's own: 0x01020304 is
    // stored as 04 03 02 01.
    const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                                static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    WriteBytes(b, 4);
}

void CByteStream::WriteInt16Growing(int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    const unsigned char b[2] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8)};
    WriteBytes(b, 2);
}

void CByteStream::WriteDouble(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    // The low half goes first, which gives the byte order GetDouble puts together from its last
    // byte down.
    WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(u)));
    WriteInt32(static_cast<int32_t>(static_cast<uint32_t>(u >> 32)));
}

void CByteStream::WriteUnicodeString(const CString& s) {
    // Saves write many short names and empty texts: plain ASCII goes
    // straight in, one byte and a 0 for each character.
    const std::wstring& wide = s.Str();
    constexpr size_t kShort = 128;
    if (wide.size() < kShort) {
        // At most 127 characters get here, so with the terminator no more than 256 bytes are used.
        unsigned char units[2 * kShort + 2];
        size_t n = 0;
        for (; n < wide.size() && wide[n] > 0 && wide[n] < 0x80; ++n) {
            units[2 * n] = static_cast<unsigned char>(wide[n]);
            units[2 * n + 1] = 0;
        }
        // Reached in full only by plain ASCII: "Ab" becomes 41 00 62 00 00 00. A 0 or a higher
        // character ends the loop early and sends the whole text through the conversion below.
        if (n == wide.size()) {
            units[2 * n] = units[2 * n + 1] = 0;
            WriteBytes(units, static_cast<int>(2 * n + 2));
            return;
        }
    }
    std::string bytes = qel::ToUtf16LEBytes(s.Str());
    bytes.append(2, '\0');
    WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

void CByteStream::WriteAnsiString(const CString& s) {
    // Saves write many short plain-ASCII names: those need no conversion.
    const std::wstring& wide = s.Str();
    constexpr size_t kShort = 256;
    // At the end of the stream with room: straight into the block.
    if (wide.size() < kShort && m_iPosition == m_iLength) {
        // Characters are stored before it is known whether all are ASCII. That is harmless only at
        // the end of the stream, where an abandoned try leaves bytes beyond the length; elsewhere
        // it would overwrite data.
        if (unsigned char* p = Room(static_cast<int>(wide.size()) + 1)) {
            size_t n = 0;
            for (; n < wide.size() && wide[n] > 0 && wide[n] < 0x80; ++n) p[n] = static_cast<unsigned char>(wide[n]);
            // An embedded 0 ends the text, since a reader stops there anyway.
            if (n == wide.size() || wide[n] == 0) {
                p[n] = 0;
                Advance(static_cast<int>(n) + 1);
                return;
            }
        }
    }
    size_t n = 0;
    while (n < wide.size() && n < kShort && wide[n] > 0 && wide[n] < 0x80) ++n;
    // A text of exactly 256 characters still passes, and the extra byte in the buffer takes its
    // terminator.
    if (n == wide.size() || (n < kShort && wide[n] == 0)) {
        char bytes[kShort + 1];
        for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(wide[i]);
        bytes[n] = '\0';
        WriteBytes(bytes, static_cast<int>(n) + 1);
        return;
    }
    WriteStringA(qel::WideToAnsi(wide));
}

void CByteStream::WriteStringA(const std::string& s) {
    // Bytes up to an embedded 0 are all a reader would see; write the text as a C string.
    WriteSz(s.c_str());
}

void CByteStream::WriteBlob(const void* data, int n) {
    // The length is written even when it is 0 or negative, and nothing follows it then; both
    // ReadBlob forms stop after such a length.
    WriteInt32(n);
    if (n > 0) WriteBytes(data, n);
}

void CByteStream::WriteRaw(const void* data, int n) { WriteBytes(data, n); }

// ---------------------------------------------------------------------------
// Reading

bool CByteStream::PeekBytes(void* out, int n) const {
    if (n <= 0) return true;
    // Compares the bytes left with n rather than adding n to the position, so a huge n cannot
    // overflow.
    if (m_iPosition < 0 || m_iPosition > m_iLength || m_iLength - m_iPosition < n) return false;
    std::memcpy(out, m_pData.get() + m_iPosition, static_cast<size_t>(n));
    return true;
}

bool CByteStream::ReadBytes(void* out, int n) {
    if (!PeekBytes(out, n)) {
        // With 3 bytes left and 4 asked for, the caller gets zeros, not a partial value. The
        // position goes to the end, so later reads fail as well instead of picking up bytes out of
        // step.
        std::memset(out, 0, static_cast<size_t>(n > 0 ? n : 0));
        m_bOverrun = true;
        if (m_iPosition < m_iLength) m_iPosition = m_iLength;
        return false;
    }
    m_iPosition += n > 0 ? n : 0;
    return true;
}

// n must not exceed 4, the size of b. Bytes not read stay 0.
int32_t CByteStream::GetInt32Short(int n) {
    unsigned char b[4] = {};
    ReadBytes(b, n);
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

double CByteStream::GetDouble() {
    unsigned char b[8];
    ReadBytes(b, 8);
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | b[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

CString CByteStream::GetUnicodeString() {
    if (m_iPosition < 0 || m_iPosition > m_iLength) {
        m_bOverrun = true;
        return CString();
    }
    const unsigned char* p = m_pData.get();
    std::u16string units;
    int pos = m_iPosition;
    for (;;) {
        // Also catches a single odd byte at the end, which cannot form a unit.
        if (m_iLength - pos < 2) {
            // No terminator before the end: the text is not there.
            m_bOverrun = true;
            m_iPosition = m_iLength;
            return CString();
        }
        char16_t u = static_cast<char16_t>(p[pos] | (p[pos + 1] << 8));
        pos += 2;
        if (u == 0) break;
        // Units are gathered first and converted together, since a character outside the basic
        // plane takes two of them.
        units += u;
    }
    m_iPosition = pos;
    return CString(qel::FromUtf16(units));
}

std::string CByteStream::GetStringA() {
    if (m_iPosition < 0 || m_iPosition >= m_iLength) {
        m_bOverrun = true;
        return std::string();
    }
    const char* start = reinterpret_cast<const char*>(m_pData.get()) + m_iPosition;
    // The search is bounded by the length, so a text without a terminator cannot lead it past the
    // stream's data.
    const void* nul = std::memchr(start, 0, static_cast<size_t>(m_iLength - m_iPosition));
    if (!nul) {
        m_bOverrun = true;
        m_iPosition = m_iLength;
        return std::string();
    }
    std::string s(start, static_cast<const char*>(nul));
    m_iPosition += static_cast<int>(s.size()) + 1;
    return s;
}

void CByteStream::ReadAnsiString(CString& s) { s = CString(qel::AnsiToWide(GetStringA())); }

int CByteStream::ReadBlob(void* buffer, int bufferSize) {
    int n = GetInt32();
    if (n <= 0) return n;
    if (n > bufferSize || n > GetRemaining() || !buffer) {
        m_bOverrun = true;
        // A blob that is only too big for the buffer is skipped whole: with n = 10, room for 4 and
        // 50 bytes left, the position moves by 10 and the next field stays in step. The returned n
        // looks the same as on success, so the overrun mark tells them apart.
        m_iPosition = n > GetRemaining() ? m_iLength : m_iPosition + n;
        return n;
    }
    ReadBytes(buffer, n);
    return n;
}

bool CByteStream::ReadBlob(std::string& out) {
    out.clear();
    int n = GetInt32();
    // A length of 0 or below gives an empty result. It counts as success unless the stream was
    // overrun, now or earlier.
    if (n <= 0) return !m_bOverrun;
    if (n > GetRemaining()) {
        m_bOverrun = true;
        m_iPosition = m_iLength;
        return false;
    }
    out.assign(reinterpret_cast<const char*>(m_pData.get()) + m_iPosition, static_cast<size_t>(n));
    m_iPosition += n;
    return true;
}

bool CByteStream::ReadRaw(void* buffer, int n) { return ReadBytes(buffer, n); }

// Gives 0 when fewer than 4 bytes are left, which cannot be told from a stored 0.
int32_t CByteStream::PeekInt32() const {
    unsigned char b[4] = {};
    PeekBytes(b, 4);
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

int16_t CByteStream::PeekInt16() const {
    unsigned char b[2] = {};
    PeekBytes(b, 2);
    return static_cast<int16_t>(b[0] | (b[1] << 8));
}

std::string CByteStream::PeekStringA() const {
    if (m_iPosition < 0 || m_iPosition >= m_iLength) return std::string();
    const char* start = reinterpret_cast<const char*>(m_pData.get()) + m_iPosition;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(m_iLength - m_iPosition));
    if (!nul) return std::string();
    return std::string(start, static_cast<const char*>(nul));
}

// ---------------------------------------------------------------------------
// Whole files

bool CByteStream::SaveToFile(const CString& path) const {
    // Saves everything up to the length, wherever the position stands.
    return qel::WriteFileAtomic(path, m_pData.get(), static_cast<size_t>(m_iLength));
}

bool CByteStream::LoadFromFile(const CString& path, unsigned max) { return LoadFile(path, max, true); }

bool CByteStream::LoadFromFileUntranslated(const CString& path, unsigned max) { return LoadFile(path, max, false); }

// Fills the stream from its start but does not move the position. A file that cannot be opened
// gives false without a message; later failures show one.
bool CByteStream::LoadFile(const CString& path, unsigned max, bool translated) {
    std::FILE* f = qel::OpenFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    long long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::rewind(f);
    if (size >= 0 && size < (1LL << 32)) {
        long long n = size;
        // A max of 0 means no limit. A longer file is not refused: its first max bytes are loaded.
        if (max > 0 && n > max) n = max;
        if (n <= INT_MAX - m_iGrowBy) {
            SetLength(static_cast<int>(n));
            // SetLength reports nothing itself, so the length shows whether it got the memory. An
            // empty file needs no read and succeeds, even with no block.
            if (m_iLength == n) ok = n == 0 || std::fread(m_pData.get(), 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
        }
    }
    std::fclose(f);
    if (!ok) {
        CString text = translated ? GetLanguageText(234, kLoadFailedText) : CString(kLoadFailedText);
        qel::ShowMessageBox(text, CString(), MB_OK);
    }
    return ok;
}
