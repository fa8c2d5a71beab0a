/*
 * Keeps one process-wide services pointer in an atomic; it is never deleted here, so whoever
 * installs it keeps ownership.
 */
#include "core/DocumentHeaderServices.h"

#include <atomic>

namespace {
std::atomic<IDocumentHeaderServices*> g_pServices{nullptr};
}

IDocumentHeaderServices* GetDocumentHeaderServices() { return g_pServices.load(); }
void SetDocumentHeaderServices(IDocumentHeaderServices* services) { g_pServices.store(services); }
