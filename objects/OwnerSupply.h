// What the server knows of a mobile's owner: his proxy and how well his
// nation is supplied with a good (1.0 full).
#pragma once

class CWorldDescPlayerProxy;

namespace qel {

// Null off the host or for a player without a proxy.
CWorldDescPlayerProxy* GetOwnerProxy(int owner);
// "Iron", "Oil", "Food": the proxy's supply factors; "Money": 1 while the
// store holds money, else 0. 1.0 without a proxy.
float GetOwnerAvailability(int owner, const wchar_t* good);
// GetOwnerAvailability(owner, L"Oil") without naming the good: every walking
// step asks it.
float GetOwnerOilAvailability(int owner);

}  // namespace qel
