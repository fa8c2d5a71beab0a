// What the file headers need from the application above them: the document
// readers that open a saved game, map or scenario, check its frame and read its
// header record, and the rules-set lookup (which may load the rules set). The
// program installs the real services at start-up; without them the readers
// fail and the lookup finds nothing. Tests install fakes.
#pragma once

#include "platform/String.h"

class CHeaderInformationForGame;
class CHeaderInformationForMap;
class CHeaderInformationForScenario;

class IDocumentHeaderServices {
public:
    virtual ~IDocumentHeaderServices() = default;

    // Document readers: open the file, check its frame and call the header's
    // Read on the stream; false when the file cannot be read.
    virtual bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) = 0;
    virtual bool ReadMapHeader(const CString& path, CHeaderInformationForMap& header) = 0;
    virtual bool ReadScenarioHeader(const CString& path, CHeaderInformationForScenario& header) = 0;

    // Selects the rules set of that file name (empty second text, flag 1),
    // loading it when needed; true with the rules set's own file name when one
    // was found.
    virtual bool SelectUnitset(const CString& fileName, CString& unitsetFileName) = 0;
};

// The installed services, or null (the default).
IDocumentHeaderServices* GetDocumentHeaderServices();
void SetDocumentHeaderServices(IDocumentHeaderServices* services);
