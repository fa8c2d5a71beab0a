/*
 * Answers how well an owner is supplied by asking the proxy that the world services hold for him.
 * An owner without a proxy counts as fully supplied.
 */
#include "objects/OwnerSupply.h"

#include <cwchar>

#include "world/WorldDescPlayerProxy.h"
#include "world/WorldServices.h"

namespace qel {

// Owner 0 and negative numbers give null without asking the services.
CWorldDescPlayerProxy* GetOwnerProxy(int owner) {
    return owner > 0 ? GetWorldServices().GetPlayerProxy(owner) : nullptr;
}

float GetOwnerAvailability(int owner, const wchar_t* good) {
    CWorldDescPlayerProxy* proxy = GetOwnerProxy(owner);
    if (!proxy) return 1.0f;
    if (std::wcscmp(good, L"Iron") == 0) return proxy->GetIronSupplyFactor();
    if (std::wcscmp(good, L"Oil") == 0) return proxy->GetOilSupplyFactor();
    if (std::wcscmp(good, L"Food") == 0) return proxy->GetFoodSupplyFactor();
    // Money has no graded factor: a store of 0.5 already gives 1.0. Names other than the three
    // above end up here too.
    return proxy->GetStore(L"Money") > 0.0f ? 1.0f : 0.0f;
}

float GetOwnerOilAvailability(int owner) {
    CWorldDescPlayerProxy* proxy = GetOwnerProxy(owner);
    return proxy ? proxy->GetOilSupplyFactor() : 1.0f;
}

}  // namespace qel
