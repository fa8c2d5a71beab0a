// The installed unit sets: a process-wide list of the rules files found in
// the rules-set folder at start-up, read by the game manual.
#pragma once

#include <vector>

#include "platform/String.h"

struct CInstalledUnitset {
    CString m_strFileName;
    CString m_strAlternativeFileName;  // used in place of the file name when set
    CString m_strExtra;
};

// Refills the list from the file catalogue of the rules-set folder, in
// catalogue order. The catalogue finds the folder itself, so the process's
// working folder is left alone.
void BuildInstalledUnitsetList();
const std::vector<CInstalledUnitset>& GetInstalledUnitsets();
// Text before the first "." of the first non-empty file name; "" when none.
CString GetInstalledUnitsetTitle(const CInstalledUnitset& record);
// Author part of the alternative file name when set, else of the file name.
CString GetInstalledUnitsetAuthor(const CInstalledUnitset& record);
