/*
 * Checks the opening fields of a map or scenario and then lets the header read itself from the
 * same stream. Each read moves the stream on, so the calls must keep the order of the fields.
 */
#include "core/WorldFileFrame.h"

#include "core/ByteStream.h"
#include "core/HeaderInformationWithMap.h"

int ReadWorldFilePreamble(CByteStream& stream, int32_t magic, int maxVersion) {
    if (stream.GetLength() < 4 || stream.GetInt32() != magic) return 0;
    const int version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || version > maxVersion) return 0;
    // Both texts are read only to move past them.
    if (version >= 3) (void)stream.GetStringA();
    if (version >= 2) (void)stream.GetStringA();
    return stream.HasOverrun() ? 0 : version;
}

bool ReadWorldFileHeader(CByteStream& stream, CHeaderInformationWithMap& header) {
    const bool scenario = header.GetKind() == kHeaderKindScenario;
    if (!scenario && header.GetKind() != kHeaderKindMap) return false;
    const int version = scenario ? ReadWorldFilePreamble(stream, kScenarioFileMagic, kMaxScenarioFileVersion)
                                 : ReadWorldFilePreamble(stream, kMapFileMagic, kMaxMapFileVersion);
    // The header is read only once the frame is accepted.
    return version > 0 && header.Read(stream) && !stream.HasOverrun();
}
