// What the trade windows share: the player world they act for, and the one
// way an offer leaves them, a trade-offer game event.
#pragma once

#include "platform/String.h"

class CPlayer;
class CTradeAgreement;
class CWorldDescPlayer;

// The player world the game screen shows, else the local player's; null
// outside a game.
CWorldDescPlayer* DiplomacyPlayerWorld();
// That world's turn, 0 outside a game. The turn itself: the game time of a
// joined copy lags behind it until the turn's replay has run.
int DiplomacyCurrentTurn();
// The settings entry of a player of the current game, or null.
CPlayer* DiplomacyPlayer(int number);

class CMaskedBitmap;
// The player's flag among the loaded interface pictures (not owned), or null.
CMaskedBitmap* DiplomacyFlag(const CPlayer* player);
// The flag file for a popup row; empty when the player has none.
CString DiplomacyFlagFile(const CPlayer* player);

// Turns the agreement around so that side 0 becomes side 1 and back.
void MirrorTradeAgreement(CTradeAgreement& agreement);

// Sends a copy of the offer from the world's own player as a trade-offer game
// event (to the server and the partner): the copy gets the world's player as
// side 0, a new id, state 2 (waiting) and its author; the world applies it
// first. Returns the new id, or an empty text when the world's player is not
// a party of the offer or the event could not be sent.
CString SendTradeOfferEvent(CWorldDescPlayer& world, const CTradeAgreement& offer);
