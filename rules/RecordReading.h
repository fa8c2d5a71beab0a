// Small helpers shared by the rules record readers: counts read from binary
// records bounded before use, and child values of tag-text elements read with
// the rules text conventions (8-bit text, C-library numbers, flags only "1").
#pragma once

#include <string>
#include <vector>

#include "platform/String.h"

class CBCXMLItem;
class CByteStream;

namespace qel::rules {

inline constexpr int kNoCountCap = 0x7FFFFFFF;

// Binary records
// An int32 count of items that each take at least minBytes; -1 and the stream
// marked bad when it is negative, more than the remaining bytes can hold or
// above cap. Items that may take no bytes at all (minBytes 0) are bounded by
// the cap alone, so give one.
int ReadCount32(CByteStream& stream, int minBytes, int cap = kNoCountCap);
// The same for a count stored in one byte.
int ReadCount8(CByteStream& stream, int minBytes);
// 8-bit (ANSI code page) text when ansi, else UTF-16.
CString ReadText(CByteStream& stream, bool ansi);
// An int32 count and that many names, appended to out; an empty name names
// nothing and is not kept (so a run of terminators cannot fill memory). False
// when the count does not fit the stream.
bool ReadNameList(CByteStream& stream, bool ansi, std::vector<CString>& out);
// "<br>" and then "<br/>" become line feeds.
CString BreaksToLineFeeds(CString text);
// A float from a rules file truncated toward zero; NaN gives 0 and values
// beyond the int range the nearest end (a plain cast of those is undefined).
int TruncateToInt(double value);

// Tag text
// The first child with that tag, or null.
const CBCXMLItem* Child(const CBCXMLItem* item, const char* tag);
// Every child with that tag in text order, found in one walk (none for null).
std::vector<const CBCXMLItem*> Children(const CBCXMLItem* item, const char* tag);
// The item's own value as text ("" for null).
CString ItemText(const CBCXMLItem* item);
// The value of the first child with that tag, "" when missing.
CString ChildText(const CBCXMLItem* item, const char* tag);
long ChildLong(const CBCXMLItem* item, const char* tag);
double ChildDouble(const CBCXMLItem* item, const char* tag);
// True only for the exact text "1".
bool ChildFlag(const CBCXMLItem* item, const char* tag);

}  // namespace qel::rules
