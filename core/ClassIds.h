// The save framing's literals in one place: every section tag and class id that
// the object reader knows. Writers use these constants, never their own literals,
// so that what a writer writes and what the reader looks up cannot drift apart.
//
// Tag frame: the tag's 2 or 3 ASCII characters and a 0 byte, then the class's own
// version. Class-id frame: int32 id x 256 (the first byte is always 0), then as a
// rule a version byte.
#pragma once

// Class ids of the registry, named after the class they stand for.
namespace ClassId {
inline constexpr int CGameEventLocation = 3;
inline constexpr int CMessage_TextMessage = 4;
inline constexpr int CGunAnimation = 5;
inline constexpr int CAnimation = 6;
inline constexpr int CMissileAnimation = 7;
inline constexpr int CMessage2_InternalMail = 10;
inline constexpr int CMessage2_PlayerSubmittedTurn = 11;
inline constexpr int CMessage2_PlayerUnSubmittedTurn = 12;
inline constexpr int CGameEventLocation3D = 13;
inline constexpr int CFlashAnimation = 14;
inline constexpr int CGameEventPoiObjectAnimation = 15;
inline constexpr int CMessage2_DeclareWarMessage = 16;
inline constexpr int CLaserAnimation = 17;
inline constexpr int CMessage2_GenericXML = 19;
inline constexpr int CGameEvent_PlayerDeclaration = 20;
inline constexpr int CGameEvent_IMail = 21;
inline constexpr int CGameEvent_ForeignRelations = 22;
inline constexpr int CMessage2_ForeignRelationsFeelings = 23;
inline constexpr int CArtilleryAnimation = 24;
inline constexpr int CMessage2_NationalGameEvent = 30;
inline constexpr int CMessage2_CreatingGameSetup = 31;
inline constexpr int CMessage2_EndedGameSetup = 32;
inline constexpr int CMessage2_ConnectedToGameServer = 33;
inline constexpr int CMessage2_DisconnectedFromGameServer = 34;
inline constexpr int CMessage2_LoadingMultiplayerGame = 35;
inline constexpr int CMessage2_RequestGameSetupUsers = 36;
inline constexpr int CMessage2_GameServerUsers = 37;
inline constexpr int CMessage2_TransferServerNotification = 38;
inline constexpr int CMessage2_TransferServer = 39;
inline constexpr int CMessage2_TransferServerCompleted = 40;
inline constexpr int CMessage2_PauseGameTimer = 41;
inline constexpr int CMessage2_TradeAgreementResponse = 42;
inline constexpr int CMessage2_RequestTradeAgreementOpinion = 45;
inline constexpr int CMessage2_TradeAgreementOpinion = 46;
inline constexpr int CMessage2_OpenRakNetConnection = 47;
inline constexpr int CMessage2_AIPlayerReadyToSubmitTurn = 48;
inline constexpr int CMessage2_AIPlayerNotReadyToSubmitTurn = 49;
inline constexpr int CMessage2_RequestUnitsetP2P = 50;
inline constexpr int CMessage2_SendUnitsetP2P = 51;
inline constexpr int CMessage2_UserDisconnectedNotification = 52;
inline constexpr int CMessage2_UserConnectionLostNotification = 53;
inline constexpr int CMessage2_ReJoiningGame = 54;
inline constexpr int CMessage2_PlayerToMessageTargetMatches = 55;
inline constexpr int CMessage2_CreateDirectConnection = 56;
inline constexpr int CMessage2_CreateDirectConnectionFailed = 57;
inline constexpr int CGameEvent_TradeAgreement = 58;
inline constexpr int CMessage2_RequestTradeDesires = 59;
inline constexpr int CMessage2_TradeDesires = 60;
inline constexpr int CEndGameState = 61;
inline constexpr int CMessage2_PlayerTeamSuggested = 62;
inline constexpr int CMessage2_PlayerTeamSuggestedResponse = 63;
inline constexpr int CGameEventReinforcementsArrived = 64;
inline constexpr int CGameEventBuildComplete2 = 65;
inline constexpr int CGameEventContainment2 = 66;
inline constexpr int CGameEventLocationAndMovement = 100;
inline constexpr int CPlayerInteraction_DeclaredWar = 200;
inline constexpr int CPlayerInteraction_BeginWar = 201;
inline constexpr int CPlayerInteraction_CreatedTeam = 202;
inline constexpr int CPlayerInteraction_Trade = 203;
inline constexpr int CPlayerInteraction = 204;
inline constexpr int CPlayerInteraction_CreatedAlliance = 205;
inline constexpr int CPlayerInteraction_AskedToJoinInWar = 206;
inline constexpr int CPlayerInteraction_SneakAttack = 207;
inline constexpr int CPlayerInteraction_Combat = 208;
inline constexpr int CPlayerInteraction_BorderViolation = 209;
inline constexpr int CNationalGameEvent_PeaceAgreement = 300;
inline constexpr int CNationalGameEvent_AllianceFormed = 301;
inline constexpr int CNationalGameEvent_SneakAttack = 302;
inline constexpr int CNationalGameEvent_NonAggressionPact = 303;
}  // namespace ClassId

// The ids RegisterClassIds walks, in registration order; the registry's growth
// rule (id + 10 slots) makes this order end at 310 slots.
inline constexpr int kRegisteredClassIds[] = {
    3,   4,   5,   6,   7,   10,  11,  12,  13,  14,  15,  16,  17,  19,  20,  21,  22,  23,  24,
    30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  45,  46,  47,  48,  49,  50,
    51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,  64,  65,  66,  100, 200, 201,
    202, 203, 204, 205, 206, 207, 208, 209, 300, 301, 302, 303};
inline constexpr int kClassIdRegistrySize = 310;

// Section tags, named after the class that writes them.
namespace SaveTag {
// Flat records
inline constexpr char CCity_ServerToPlayerFlat[] = "XG";
inline constexpr char CCity_PlayerToServerFlat[] = "XH";
inline constexpr char CUnit_ServerToPlayerFlat[] = "X6";
inline constexpr char CUnit_PlayerToServerFlat[] = "X7";
inline constexpr char CUnitGroup_ServerToPlayerFlat[] = "X8";
inline constexpr char CUnitGroup_PlayerToServerFlat[] = "X9";
inline constexpr char CUnitOrder_Flat[] = "XA";
inline constexpr char CPoiPD_Flat[] = "XQ";
inline constexpr char CAirfield_ServerToPlayerFlat[] = "XU";
inline constexpr char CAirfield_PlayerToServerFlat[] = "XU1";
inline constexpr char CFortification_ServerToPlayerFlat[] = "Z2";
inline constexpr char CResourceSource_ServerToPlayerFlat[] = "XW";
inline constexpr char CMountain_ServerToPlayerFlat[] = "Z5";
// Map objects and orders (the seven marked "world" get their world before reading)
inline constexpr char CPoiPD[] = "XR";
inline constexpr char CCity[] = "Y8";
inline constexpr char CAirfield[] = "Y9";
inline constexpr char CFortification[] = "Z3";
inline constexpr char CUnit[] = "Y4";
inline constexpr char CUnitGroup[] = "Y6";
inline constexpr char CResourceSource[] = "Y7";
inline constexpr char CMountain[] = "Z4";
inline constexpr char CUnitOrder[] = "YA";
inline constexpr char CReinforcementsPoint[] = "Zb";
inline constexpr char CBuildCompletion[] = "YB";
// Game events
inline constexpr char CGameEventBeginCombat[] = "YG";
inline constexpr char CGameEventEndCombat[] = "YH";
inline constexpr char CGameEventCombatHit[] = "XJ";
inline constexpr char CGameEventCombatOccurred[] = "XK";
inline constexpr char CGameEventBlueGhostVisible[] = "Xe";
inline constexpr char CGameEventNonVisible[] = "XM";
inline constexpr char CGameEventVisible[] = "XL";
inline constexpr char CGameEventPoiObjectState[] = "YM";
inline constexpr char CGameEventContainment[] = "XN";
inline constexpr char CGameEventDeath[] = "XO";
inline constexpr char CGameEventCapture[] = "XX";
inline constexpr char CGameEventFoodAvailability[] = "XY";
inline constexpr char CGameEventOilAvailability[] = "XZ";
inline constexpr char CGameEventIronAvailability[] = "Xd";
inline constexpr char CGameEventStarvation[] = "Xa";  // read and discarded: the reader yields no object
inline constexpr char CGameEventStarvation2[] = "Xi";
inline constexpr char CGameEventInitialState[] = "YC";
inline constexpr char CGameEventBuildComplete[] = "YD";
inline constexpr char CGameEventEntrenched[] = "YE";
inline constexpr char CGameEventUpgrade[] = "YF";
inline constexpr char CGameEventRepair[] = "Z8";
inline constexpr char CGameEventRepair2[] = "Za";
inline constexpr char CGameEventBeginOrEndBuildingAirfield[] = "Z9";
inline constexpr char CNationalGameEventAirAttack[] = "Z0";
inline constexpr char CGameEventLaunch[] = "Z6";
inline constexpr char CGameEventPopulationChange[] = "Z7";
inline constexpr char CNationalGameEventPlayerEliminated[] = "YI";
inline constexpr char CNationalGameEventPlayerWon[] = "YJ";
inline constexpr char CNationalGameEventFinalResult[] = "YK";
inline constexpr char CTradeAgreement[] = "YL";
inline constexpr char CNationalGameEventTeamFormed[] = "YN";
// Sections that are read by their owner, not by the object reader
inline constexpr char CPlayer[] = "Xf";
inline constexpr char CWorldBuildDesc[] = "XV";
}  // namespace SaveTag
