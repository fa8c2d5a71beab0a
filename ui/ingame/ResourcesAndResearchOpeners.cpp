// The game screen's resources reports, research screen and field-order
// editor, opened modally over the main window.
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "ui/ingame/FieldOrdersDialog.h"
#include "ui/ingame/ResourcesDialog2.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"
#include "ui/ingame/TechnologyDialogs.h"

void CInGameDialogs::OpenResources(int resourceTextId) {
    // The text id picks the resource: 98 is Money, 2 Iron, 4 Oil and 3 Food.
    const wchar_t* english = resourceTextId == 98  ? L"Money"
                             : resourceTextId == 2 ? L"Iron"
                             : resourceTextId == 4 ? L"Oil"
                             : resourceTextId == 3 ? L"Food"
                                                   : L"";
    // This text is also the key that the report compares with its four resource names, and a text
    // matching none of them leaves the report empty. DoModal blocks until the dialog closes, so
    // the dialog can live on the stack.
    CResourcesDialog2 dialog(GetLanguageText(resourceTextId, english), g_pMainDlg);
    dialog.DoModal();
}

void CInGameDialogs::OpenResearch() { RunResearchScreen(); }

void CInGameDialogs::OpenFieldOrderEditor() {
    CCreateAndEditFieldOrdersDialog dialog(nullptr);
    dialog.DoModal();
}
