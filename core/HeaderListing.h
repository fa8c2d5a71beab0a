// Header records filled from the web server's file listings (one key/value
// node per shared map, scenario or rules set). Listing texts come from outside:
// a record whose title, author, version or kind could not be a bare file name
// is refused, so no path is ever built from them.
#pragma once

#include <memory>
#include <string>

#include "platform/String.h"

class CHeaderInformationForFile;
class CStringDataItem;

// A new empty record for "map", "scen" or "unitset"; null for any other type.
std::unique_ptr<CHeaderInformationForFile> MakeHeaderForListingType(const CString& fileType);

// The listing texts that may carry characters beyond 8 bits as "&#"
// references: decode them before ApplyListingValue.
bool IsListingReferenceText(const std::string& name);

// Stores one listing value ("Title", "MapWidth", "Shared"...) in the record;
// names the record's kind does not carry are ignored.
void ApplyListingValue(CHeaderInformationForFile& header, const std::string& name, const CString& value);

// The record for one listing node: its children are name = value pairs, the
// last of a name winning. Null for an unknown "FileType" or for a record that
// fails CHeaderInformationForFile::HasSafeFileNameParts.
std::unique_ptr<CHeaderInformationForFile> CreateHeaderFromListing(const CStringDataItem& node);
