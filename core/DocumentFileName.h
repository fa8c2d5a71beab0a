// Document file names: title.author.version.kind ("Europe.Smith.3.map"); the
// version part may be missing ("Europe.Smith.map") and so may the author.
#pragma once

#include "platform/String.h"

// Splits a name (after its last backslash) at its dots: one dot gives title and
// extension, two add the author, three add the version; any other count leaves
// every output empty. Outputs may be null.
void SplitDocumentFileName(const CString& name, CString* title, CString* author = nullptr,
                           CString* version = nullptr, CString* extension = nullptr);

// title.author.extension of the name.
CString RemoveVersionFromFileName(const CString& name);

// True when the name holds only letters A-Z a-z, digits, blanks, '-' and '.',
// and no "..": safe to join to a folder. An empty name is valid.
bool IsValidFileName(const CString& name);

// True when the name can be joined to a folder as it stands: not empty, not
// "." or "..", and without "\", "/", ":" or control characters. Unlike a check
// of outside text it allows "..": "Europe..3.map" is a document without author.
bool IsPlainFileName(const CString& name);
