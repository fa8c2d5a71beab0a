// CQelInternetServer: the program's client of the web server's Internet lobby
// and of its shared-file searches.
#pragma once

#include <memory>

class CHeaderInformationForFile;
class CStringDataItem;

class CQelInternetServer {
public:
    // Shared files
    // The header for one "SMUItem" node of a search reply: a map, scenario or
    // rules-set header with the node's values; null for another node name, an
    // unknown "FileType", no title, or a title, author or version that
    // could not be part of a file name.
    static std::unique_ptr<CHeaderInformationForFile> ParseFileList(const CStringDataItem& node);
};
