// The orderings of listed documents: each says whether the header already
// listed goes before the one being added.
#pragma once

#include <vector>

class CHeaderInformationForFile;

using CHeaderOrdering = bool (*)(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);

bool CompareHeadersByDisplayText(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);
bool CompareHeadersByTitle(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);
// Newest save first.
bool CompareHeadersByVersion(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);
// Newest upload first (the raw modified date text).
bool CompareHeadersByUploadDate(const CHeaderInformationForFile* existing, const CHeaderInformationForFile* added);

// Inserts at the head when the head does not go first, else after the last
// element (searched from the tail) that goes first: equal ones keep the order
// in which they were added.
void AddSortedHeader(std::vector<CHeaderInformationForFile*>& list, CHeaderInformationForFile* header,
                     CHeaderOrdering goesFirst);
