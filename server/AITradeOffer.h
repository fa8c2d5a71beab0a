// CAITradeOffer: the facts of a trade agreement that a computer player
// weighs; filled from the agreement record by the caller.
#pragma once

#include <vector>

#include "platform/String.h"

// What one party gives.
struct CAITradeSide {
    // One-time amounts.
    float m_fFood = 0.0f, m_fIron = 0.0f, m_fOil = 0.0f, m_fMoney = 0.0f;
    // Any per-turn Money, Iron, Oil or Food.
    bool m_bPerTurnGoods = false;
    // Map objects of the three lists (units, cities, resource sites).
    bool m_bUnits = false, m_bCities = false, m_bResources = false;
    bool m_bMapCopy = false, m_bMapView = false;
    std::vector<CString> m_Technologies;
    // Nations the party would agree to attack.
    std::vector<int> m_AttackTargets;
};

struct CAITradeOffer {
    CString m_strName;
    int m_nPartyA = 0, m_nPartyB = 0;
    CAITradeSide m_A, m_B;  // what party A and party B give
    bool m_bPeaceTreaty = false, m_bAlliance = false, m_bNonAggression = false;
};

// A mail that reached a computer player, with the agreement it may carry.
struct CAIIncomingMail {
    int m_iFrom = 0;
    bool m_bHasAgreement = false;
    CAITradeOffer m_Agreement;
};
