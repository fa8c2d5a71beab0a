// The diplomacy dialogs that the trade window and the relations table open:
// the amount, map, object, technology and pact pickers and the mail writer.
// The diplomacy dialogs install their implementation; until then every
// dialog answers as if cancelled and mail opens nothing.
#pragma once

#include <vector>

#include "platform/String.h"
#include "world/WorldObjects.h"

class CTradeAgreement;
class CWnd;

class IDiplomacyDialogs {
public:
    virtual ~IDiplomacyDialogs() = default;

    // Each returns true on OK, with its results written back; false leaves them as they were.
    // One good's one-time and per-turn amounts.
    virtual bool EditTradeAmounts(CWnd* parent, const CString& title, int& oneTime, int& perTurn) {
        (void)parent, (void)title, (void)oneTime, (void)perTurn;
        return false;
    }
    // choice: 1 Map Peek, 2 the ongoing map view, 0 neither.
    virtual bool ChooseMapInformation(CWnd* parent, bool mapPeek, bool ongoingView, int& choice) {
        (void)parent, (void)mapPeek, (void)ongoingView, (void)choice;
        return false;
    }
    enum EObjectMode { enumUnits = 0, enumCities = 1, enumResourceSites = 2 };
    // The player's units, cities or resource sites; the list holds the current choice.
    virtual bool ChooseTradeObjects(CWnd* parent, int player, int mode, std::vector<CPoiObjectIdAndName>& chosen) {
        (void)parent, (void)player, (void)mode, (void)chosen;
        return false;
    }
    virtual bool ChooseTechnologies(CWnd* parent, int player, int otherParty, std::vector<CString>& names) {
        (void)parent, (void)player, (void)otherParty, (void)names;
        return false;
    }
    virtual bool ChooseNonAggressionPactEnd(CWnd* parent, int earliestTurn, int proposedTurn, int& chosenTurn) {
        (void)parent, (void)earliestTurn, (void)proposedTurn, (void)chosenTurn;
        return false;
    }
    // The mail writer, modal, with the player as its one recipient.
    virtual void WriteMail(CWnd* parent, int recipient) { (void)parent, (void)recipient; }
    // The trade offer dialog on a listed offer (modal; edits the record in place).
    virtual void OpenTradeOffer(CWnd* parent, CTradeAgreement& agreement) { (void)parent, (void)agreement; }
    // The new trade agreement screen (modal), starting with the open market.
    virtual void OpenNewTradeAgreement(CWnd* parent) { (void)parent; }
    // The mail and trade lists (modal): view 0 the received mail, 2 the incoming offers.
    virtual void OpenCommunication(CWnd* parent, int view) { (void)parent, (void)view; }
    // The mail writer, modal, with no recipient chosen yet.
    virtual void WriteNewMail(CWnd* parent) { (void)parent; }
    // Before an attack on a nation at peace: 1 declare war, 2 sneak attack,
    // 0 cancelled (IOrderChoiceHost's war choices).
    virtual int AskWarOrSneakAttack(CWnd* parent, const CString& playerName) {
        (void)parent, (void)playerName;
        return 0;
    }
    // The foreign relations dialog (modal).
    virtual void OpenForeignRelations(CWnd* parent) { (void)parent; }
};

IDiplomacyDialogs& GetDiplomacyDialogs();
// Null restores the quiet ones. The caller keeps ownership.
void SetDiplomacyDialogs(IDiplomacyDialogs* dialogs);
