// Fetching a listed document from the web server into the user's folder of
// its kind. The name is built from the listing's parts, each checked as part
// of a bare file name; the bytes must match the listed size and the written
// file must read as a document of that kind, else nothing stays on disk.
// Nothing fetched is ever run.
#pragma once

#include "platform/String.h"

class CHeaderInformationForFile;

// Largest document taken from the server.
constexpr size_t kMaxDownloadBytes = 64u << 20;

// True when the document now lies in its folder and its header read back;
// the local-files list is then rebuilt. Otherwise error tells why.
bool DownloadListedDocument(const CHeaderInformationForFile& listing, CString& error);
