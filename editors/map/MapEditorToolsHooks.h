// The tools window's hooks as the program fills them: the property dialogs,
// the overlay picture's file dialog and the balance report.
#pragma once

struct SMapEditorToolsHooks;

SMapEditorToolsHooks MakeMapEditorToolsHooks();
