// The network object's settings from "Profile.ini" [Network]: GamePort,
// BindAddress, DiscoveryHost, DiscoveryPort and FacilitatorPort. A key that
// is missing or unreadable keeps the value it had.
#pragma once

#include "platform/String.h"

struct BCRakNetSettings;

void ReadNetworkProfile(BCRakNetSettings& settings, const CString& profilePath);
