// Opening web links in the user's browser. Only http:// and https:// links
// are opened, by starting xdg-open with the link as its one argument (no
// shell); anything else is refused and logged to "Errors.txt".
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/String.h"

namespace qel {

// Whether the link is an http or https address without blanks or control
// characters.
bool IsWebLink(const CString& link);

// Starts a program from its argument vector (argv[0] looked up in PATH) and
// reaps it in the background; false when it could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);

// What starts the browser; tests put a recorder here. Null restores
// SpawnDetached.
using LinkLauncher = std::function<bool(const std::vector<std::string>& argv)>;
void SetLinkLauncher(LinkLauncher launcher);

// Opens the link with {"xdg-open", link}; false when refused or not started.
bool OpenWebLink(const CString& link);

}  // namespace qel
