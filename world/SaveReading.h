// Helpers the player worlds' and proxies' save forms share: counted name
// lists and counted records, each count checked against the bytes left.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/ByteStream.h"
#include "platform/String.h"

namespace qel::save {

// A name stored in the narrow form of older versions or the wide form of newer ones.
inline CString ReadName(CByteStream& stream, bool narrow) {
    CString name;
    if (narrow)
        stream.ReadAnsiString(name);
    else
        name = stream.GetUnicodeString();
    return name;
}

// Marks the stream bad; false.
inline bool Fail(CByteStream& stream) {
    stream.SetOverrun();
    return false;
}

// A record its writer did not have (a replay list) is saved as a lone 0 in its
// place; skips that 0 and true when it is there, so the reader need not ask the
// factory, whose own form never starts with 0.
inline bool SkipAbsentRecord(CByteStream& stream) {
    if (stream.GetRemaining() < 4 || stream.PeekInt32() != 0) return false;
    (void)stream.GetInt32();
    return true;
}

// A count of entries of at least minBytes each: not negative and no more
// than the bytes left can hold; else the stream is marked bad.
inline bool ReadCount(CByteStream& stream, int minBytes, int32_t& count) {
    count = stream.GetInt32();
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / minBytes) return Fail(stream);
    return true;
}

// A count and the names as 8-bit text.
inline void WriteNames(CByteStream& stream, const std::vector<CString>& names) {
    stream.WriteInt32(static_cast<int32_t>(names.size()));
    for (const CString& name : names) stream.WriteAnsiString(name);
}

inline bool ReadNames(CByteStream& stream, std::vector<CString>& out) {
    int32_t count = 0;
    if (!ReadCount(stream, 1, count)) return false;
    out.clear();
    for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) {
        CString name;
        stream.ReadAnsiString(name);
        out.push_back(name);
    }
    return !stream.HasOverrun();
}

// A count and int32 values.
inline void WriteInts(CByteStream& stream, const std::vector<int32_t>& values) {
    stream.WriteInt32(static_cast<int32_t>(values.size()));
    for (int32_t v : values) stream.WriteInt32(v);
}

inline bool ReadInts(CByteStream& stream, std::vector<int32_t>& out) {
    int32_t count = 0;
    out.clear();
    if (!ReadCount(stream, 4, count)) return false;
    out.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out.push_back(stream.GetInt32());
    return !stream.HasOverrun();
}

// A count and records that read themselves with Read(stream) -> bool.
template <class Record>
void WriteRecords(CByteStream& stream, const std::vector<std::unique_ptr<Record>>& records) {
    stream.WriteInt32(static_cast<int32_t>(records.size()));
    for (const auto& record : records) record->Write(stream);
}

template <class Record>
bool ReadRecords(CByteStream& stream, int minBytes, std::vector<std::unique_ptr<Record>>& out) {
    int32_t count = 0;
    if (!ReadCount(stream, minBytes, count)) return false;
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<Record>();
        if (!record->Read(stream)) return Fail(stream);
        out.push_back(std::move(record));
    }
    return true;
}

}  // namespace qel::save
