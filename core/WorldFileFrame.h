// Maps and scenarios open with a frame: magic number, file version, the
// program version they were saved with and the integrity text. Their header
// record follows it, so a list or a server can read what a file holds from
// its first bytes.
#pragma once

#include <cstdint>

class CByteStream;
class CHeaderInformationWithMap;

constexpr int32_t kMapFileMagic = 0x37B8AEFA;
constexpr int32_t kScenarioFileMagic = 0x11779F2C;
constexpr int kMaxMapFileVersion = 10;
constexpr int kMaxScenarioFileVersion = 12;
// The most bytes a frame and header take; readers of headers load no more.
constexpr unsigned kWorldFileHeaderLimit = 30000;

// Magic, version (1..maxVersion), program version (v >= 3) and integrity text
// (v >= 2); the version, or 0 when the stream is not a file of that kind.
int ReadWorldFilePreamble(CByteStream& stream, int32_t magic, int maxVersion);

// The frame and header of a map or scenario (the kind the header's class
// names). False when the bytes are not such a file or the header is damaged or
// out of its bounds; the header is then left partly read.
bool ReadWorldFileHeader(CByteStream& stream, CHeaderInformationWithMap& header);
