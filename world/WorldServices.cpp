/*
 * Publishes the process-wide services through one atomic pointer.
 */
#include "world/WorldServices.h"

#include <atomic>

namespace {
CQuietWorldServices g_quietWorldServices;
std::atomic<IWorldServices*> g_pWorldServices{nullptr};
}  // namespace

IWorldServices& GetWorldServices() {
    // Loaded once, so null test and dereference see the same pointer.
    IWorldServices* services = g_pWorldServices.load();
    return services ? *services : g_quietWorldServices;
}

void SetWorldServices(IWorldServices* services) { g_pWorldServices.store(services); }
