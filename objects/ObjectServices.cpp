/*
 * Keeps the installed services and dialogs as borrowed pointers. Where null was installed, callers
 * get a quiet default object, so both getters return a reference that needs no null check.
 */
#include "objects/ObjectServices.h"

namespace {
IObjectServices g_quiet;
IObjectServices* g_pObjectServices = nullptr;
}  // namespace

IObjectServices& GetObjectServices() { return g_pObjectServices ? *g_pObjectServices : g_quiet; }

void SetObjectServices(IObjectServices* services) { g_pObjectServices = services; }

namespace {
IObjectDialogs g_QuietObjectDialogs;
IObjectDialogs* g_pObjectDialogs = &g_QuietObjectDialogs;
}  // namespace

IObjectDialogs& GetObjectDialogs() { return *g_pObjectDialogs; }

void SetObjectDialogs(IObjectDialogs* dialogs) { g_pObjectDialogs = dialogs ? dialogs : &g_QuietObjectDialogs; }
