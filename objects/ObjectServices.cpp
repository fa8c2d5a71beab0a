#include "objects/ObjectServices.h"

namespace {
IObjectServices g_quiet;
IObjectServices* g_pServices = nullptr;
}  // namespace

IObjectServices& GetObjectServices() { return g_pServices ? *g_pServices : g_quiet; }

void SetObjectServices(IObjectServices* services) { g_pServices = services; }
