// Opening the rules browser (the game manual) from the windows and dialogs
// and from the screens above them: the program installs the opener; until
// then nothing opens.
#pragma once

#include <functional>

#include "platform/String.h"

// Runs the browser modally at the address ("page:Contents.html", "gen:UnitList").
using RulesBrowserOpener = std::function<void(const CString& address)>;
// An empty opener uninstalls.
void SetRulesBrowserOpener(RulesBrowserOpener opener);
// False when no opener is installed.
bool OpenRulesBrowser(const CString& address);
