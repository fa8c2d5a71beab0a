// CByteStream: the one binary buffer of the system. A growable block of bytes
// with a single cursor for writing and reading, typed little-endian writers and
// readers, look-ahead readers, and whole-file save and load.
//
// Reads never leave the valid bytes: a read that would pass the length returns
// 0 / empty, leaves the cursor at the length and sets the overrun flag, which a
// loader tests once at the end (HasOverrun) to fail cleanly.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/String.h"

class CStreamObject;
class CWorldDesc;
enum class EObjectRead : int;

namespace qel {
// Frees a stream's block, as it was made.
struct SStreamBlockFree {
    size_t m_uMapped = 0;  // bytes mapped, 0 for a block of new[]
    void operator()(unsigned char* block) const noexcept;
};
}  // namespace qel

class CByteStream {
public:
    // Construction and storage
    CByteStream();
    ~CByteStream();
    CByteStream(const CByteStream& other);
    CByteStream& operator=(const CByteStream& other);
    CByteStream(CByteStream&& other) noexcept;
    CByteStream& operator=(CByteStream&& other) noexcept;

    // Makes the capacity at least n (grows by at least 500 bytes at a time).
    // False when the block cannot be grown; the stream then keeps its contents.
    bool Reserve(int n);
    // Reserve(n), then length = n; the cursor stays.
    void SetLength(int n);
    // Trims the block to exactly the length.
    void ShrinkToFit();
    int GetPosition() const { return m_iPosition; }
    void SetPosition(int position) { m_iPosition = position < 0 ? 0 : position; }
    const unsigned char* GetData() const { return m_pData.get(); }
    unsigned char* GetData() { return m_pData.get(); }
    int GetLength() const { return m_iLength; }
    int GetCapacity() const { return m_iCapacity; }
    // Bytes between the cursor and the length.
    int GetRemaining() const { return m_iPosition < m_iLength ? m_iLength - m_iPosition : 0; }

    // Failure state
    // True once a read has tried to pass the length (or a write could not grow the block).
    bool HasOverrun() const { return m_bOverrun; }
    void ClearOverrun() { m_bOverrun = false; }
    // Lets a reader mark the stream bad (a count or size out of range).
    void SetOverrun() { m_bOverrun = true; }

    // Writing (at the cursor; the length becomes max(length, cursor))
    // The small writers store in place while the block has room (saves write
    // millions of them) and take the growing path only when it has not.
    void WriteInt32(int32_t v) {
        if (unsigned char* p = Room(4)) {
            const uint32_t u = static_cast<uint32_t>(v);
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(p, &u, 4);
            } else {
                p[0] = static_cast<unsigned char>(u);
                p[1] = static_cast<unsigned char>(u >> 8);
                p[2] = static_cast<unsigned char>(u >> 16);
                p[3] = static_cast<unsigned char>(u >> 24);
            }
            Advance(4);
        } else {
            WriteInt32Growing(v);
        }
    }
    void Write4Bytes(int32_t v) { WriteInt32(v); }
    void WriteInt16(int16_t v) {
        if (unsigned char* p = Room(2)) {
            const uint16_t u = static_cast<uint16_t>(v);
            p[0] = static_cast<unsigned char>(u);
            p[1] = static_cast<unsigned char>(u >> 8);
            Advance(2);
        } else {
            WriteInt16Growing(v);
        }
    }
    void WriteByte(uint8_t v) {
        if (unsigned char* p = Room(1)) {
            p[0] = v;
            Advance(1);
        } else {
            WriteBytes(&v, 1);
        }
    }
    void WriteBool(bool v) { WriteByte(v ? 1 : 0); }
    void WriteFloat(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        WriteInt32(static_cast<int32_t>(u));
    }
    void WriteDouble(double v);
    // UTF-16LE code units then a 16-bit 0.
    void WriteUnicodeString(const CString& s);
    // The text in the 8-bit code page, then a 0 byte.
    void WriteAnsiString(const CString& s);
    // 8-bit bytes then a 0 byte.
    void WriteStringA(const std::string& s);
    void WriteSz(const char* s) {
        if (!s) s = "";
        const size_t n = std::strlen(s) + 1;
        if (unsigned char* p = n < 64 ? Room(static_cast<int>(n)) : nullptr) {
            std::memcpy(p, s, n);
            Advance(static_cast<int>(n));
        } else {
            WriteBytes(s, static_cast<int>(n));
        }
    }
    // int32 count n, then n bytes (only the count when n < 1).
    void WriteBlob(const void* data, int n);
    void WriteRaw(const void* data, int n);
    // Save framing: a section tag is written as WriteSz, a class-id header as WriteInt32(id * 256).
    void WriteTag(const char* tag) { WriteSz(tag); }
    void WriteClassId(int classId) { WriteInt32(classId * 256); }
    // The n bytes at the cursor, handed to the caller to fill, the cursor
    // moved past them: a record of known size is written with one room check
    // (qel::CBytePut) rather than one per field. Null, with the stream marked
    // bad, when the block cannot grow.
    unsigned char* Claim(int n) {
        unsigned char* p = Room(n);
        if (!p) p = ClaimGrowing(n);
        if (p) Advance(n);
        return p;
    }

    // Framing readers (the object reader, core/ObjectReader.h)
    // Consumes a class-id header when the byte at the cursor is 0; the id is not compared.
    void SkipClassId(int classId);
    // Rebuilds the object at the cursor from its class-id header or section tag;
    // null, with the cursor unmoved, for an unknown frame (pStatus tells a
    // discarded record from an unknown one).
    std::unique_ptr<CStreamObject> ReadObject(CWorldDesc* pWorld, EObjectRead* pStatus = nullptr);
    std::unique_ptr<CStreamObject> ReadObjectByTag(CWorldDesc* pWorld, EObjectRead* pStatus = nullptr);

    // Reading (advances the cursor)
    // The small readers take the bytes in place while they are there (loads
    // read millions of them) and the checked path only at the end.
    int32_t GetInt32() {
        if (const unsigned char* p = Have(4)) {
            m_iPosition += 4;
            return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
        }
        return GetInt32Short();
    }
    int16_t GetInt16() {
        if (const unsigned char* p = Have(2)) {
            m_iPosition += 2;
            return static_cast<int16_t>(p[0] | (p[1] << 8));
        }
        return static_cast<int16_t>(GetInt32Short(2));
    }
    uint8_t GetByte() {
        if (const unsigned char* p = Have(1)) {
            m_iPosition += 1;
            return p[0];
        }
        return static_cast<uint8_t>(GetInt32Short(1));
    }
    bool GetBool() { return GetByte() != 0; }
    float GetFloat() {
        const uint32_t u = static_cast<uint32_t>(GetInt32());
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    }
    double GetDouble();
    CString GetUnicodeString();
    std::string GetStringA();
    void ReadInt32(int32_t& v) { v = GetInt32(); }
    void ReadInt16(int16_t& v) { v = GetInt16(); }
    void ReadByte(uint8_t& v) { v = GetByte(); }
    void ReadBool(bool& v) { v = GetBool(); }
    void ReadFloat(float& v) { v = GetFloat(); }
    void ReadDouble(double& v) { v = GetDouble(); }
    void ReadUnicodeString(CString& s) { s = GetUnicodeString(); }
    void ReadStringA(std::string& s) { s = GetStringA(); }
    void ReadAnsiString(CString& s);
    // int32 n, then n bytes into buffer. A count above bufferSize copies nothing,
    // skips the bytes and sets the overrun flag. Returns the count read.
    int ReadBlob(void* buffer, int bufferSize);
    // int32 n, then n bytes into out; false (and overrun) when the bytes are not there.
    bool ReadBlob(std::string& out);
    // n raw bytes; false (and overrun, nothing copied) when fewer remain.
    bool ReadRaw(void* buffer, int n);

    // Look-ahead (the cursor stays)
    int32_t PeekInt32() const;
    int16_t PeekInt16() const;
    uint8_t PeekByte() const {
        const unsigned char* p = Have(1);
        return p ? p[0] : 0;
    }
    std::string PeekStringA() const;

    // Whole files
    // Writes bytes 0..length-1 through a temporary file renamed over the target,
    // so a failed save leaves the old file; false when it cannot be written.
    bool SaveToFile(const CString& path) const;
    // Reads the file (at most max bytes when max > 0) into the block from offset 0.
    // False without a message when it cannot be opened; a short read shows text 234.
    bool LoadFromFile(const CString& path, unsigned max = 0);
    // The same with the fixed English message, for readers beneath the text table.
    bool LoadFromFileUntranslated(const CString& path, unsigned max = 0);

private:
    // The block: large ones are mapped apart (see ByteStream.cpp).
    using Block = std::unique_ptr<unsigned char[], qel::SStreamBlockFree>;
    static Block NewBlock(size_t n);

    // The n bytes at the cursor, or null when fewer are left.
    const unsigned char* Have(int n) const {
        return m_iPosition >= 0 && m_iLength - m_iPosition >= n ? m_pData.get() + m_iPosition : nullptr;
    }
    // The checked read of n (1, 2 or 4) bytes near the end, little-endian.
    int32_t GetInt32Short(int n = 4);
    // Where n bytes go at the cursor, or null when the block must grow first.
    unsigned char* Room(int n) { return m_iCapacity - m_iPosition >= n ? m_pData.get() + m_iPosition : nullptr; }
    void Advance(int n) {
        m_iPosition += n;
        if (m_iPosition > m_iLength) m_iLength = m_iPosition;
    }
    unsigned char* ClaimGrowing(int n);
    void WriteInt32Growing(int32_t v);
    void WriteInt16Growing(int16_t v);
    bool WriteBytes(const void* data, int n);
    bool ReadBytes(void* out, int n);
    bool PeekBytes(void* out, int n) const;
    bool LoadFile(const CString& path, unsigned max, bool translated);

    int m_iGrowBy = 500;                      // extra bytes on each growth
    int m_iPosition = 0;                      // offset of the next read or write
    int m_iLength = 0;                        // high-water mark of valid bytes
    int m_iCapacity = 0;                      // size of the block
    Block m_pData;                            // the block; null while capacity is 0
    bool m_bOverrun = false;                  // a read passed the length or a write failed
};

namespace qel {
// Stores little-endian fields one after another into bytes claimed from a
// stream. The caller claims exactly what it stores (CFixedPut checks it in
// debug builds).
class CBytePut {
public:
    explicit CBytePut(unsigned char* at) : m_p(at) {}
    CBytePut& Int32(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(m_p, &u, 4);
        } else {
            m_p[0] = static_cast<unsigned char>(u);
            m_p[1] = static_cast<unsigned char>(u >> 8);
            m_p[2] = static_cast<unsigned char>(u >> 16);
            m_p[3] = static_cast<unsigned char>(u >> 24);
        }
        m_p += 4;
        return *this;
    }
    CBytePut& Int16(int16_t v) {
        const uint16_t u = static_cast<uint16_t>(v);
        m_p[0] = static_cast<unsigned char>(u);
        m_p[1] = static_cast<unsigned char>(u >> 8);
        m_p += 2;
        return *this;
    }
    CBytePut& Byte(uint8_t v) {
        *m_p++ = v;
        return *this;
    }
    CBytePut& Bool(bool v) { return Byte(v ? 1 : 0); }
    CBytePut& Float(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return Int32(static_cast<int32_t>(u));
    }
    CBytePut& ClassId(int classId) { return Int32(classId * 256); }

protected:
    unsigned char* m_p;
};

// A record of N bytes claimed at once. When the stream cannot grow (it is
// then marked bad) the fields go to a spare buffer and are dropped.
template <int N>
class CFixedPut : public CBytePut {
public:
    explicit CFixedPut(CByteStream& stream) : CBytePut(stream.Claim(N)) {
        if (!m_p) m_p = m_Spare;
#ifndef NDEBUG
        m_pEnd = m_p + N;
#endif
    }
    CFixedPut(const CFixedPut&) = delete;
    CFixedPut& operator=(const CFixedPut&) = delete;
#ifndef NDEBUG
    ~CFixedPut() {
        if (m_p != m_pEnd) __builtin_trap();  // the record's size and its fields disagree
    }
#endif

private:
#ifndef NDEBUG
    unsigned char* m_pEnd;
#endif
    unsigned char m_Spare[N];
};
}  // namespace qel
