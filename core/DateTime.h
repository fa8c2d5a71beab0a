// Date and time texts exchanged with the web server and shown in chat, and
// the local offset from UTC. Times are seconds since 1970.
#pragma once

#include <cstdint>

#include "platform/String.h"

namespace qel {
struct SystemTime;
}

// Reading
// "20240313090507" or "2024-03-13 09:05:07" (any separators) as local time,
// daylight saving decided by the system; 0 for another length or a date the
// calendar refuses (year before 1900, month 13, hour 24...).
int64_t ParseDateTime(const CString& text);

// Writing: "Wednesday, Mar 13, 9:05AM"; empty when the time cannot be converted.
CString FormatDateTimeLocal(int64_t time);
CString FormatDateTimeGmt(int64_t time);
// The same layout for a broken-down time.
CString FormatDateTime(const qel::SystemTime& t);

// Offset from UTC
// Minutes by which local time is ahead of UTC now (negative when behind).
int GetUtcOffsetMinutes();
// The same at the given moment.
int GetUtcOffsetMinutesAt(int64_t time);
