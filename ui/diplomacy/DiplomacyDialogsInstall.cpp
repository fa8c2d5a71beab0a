/*
 * Implements the IDiplomacyDialogs interface by running the concrete dialogs modally, so that
 * callers need to know only the interface. The methods that return a value fill a local dialog,
 * run it and read its result only after IDOK, while the Open and Write methods ignore how their
 * dialog ended. The one implementing object has no data of its own; installing passes on its
 * address and uninstalling replaces that with null.
 */
#include "ui/diplomacy/DiplomacyDialogsInstall.h"

#include "server/TradeAgreement.h"
#include "objects/OrderTargetChoice.h"
#include "ui/diplomacy/CommunicationDialog.h"
#include "ui/diplomacy/DeclareWarDialog.h"
#include "ui/diplomacy/ForeignRelationsDialog3.h"
#include "ui/diplomacy/NonAggressionPactDialog.h"
#include "ui/diplomacy/SendMailDialog.h"
#include "ui/diplomacy/TradeDialog.h"
#include "ui/diplomacy/TradeDialog2.h"
#include "ui/diplomacy/TradePickers.h"
#include "ui/ingame/DiplomacyDialogs.h"

namespace {

class CDiplomacyDialogsInUse : public IDiplomacyDialogs {
public:
    // oneTime and perTurn are both input and output: they preset the dialog and are overwritten
    // only on IDOK, so a cancelled dialog leaves the caller's amounts as they were.
    bool EditTradeAmounts(CWnd* parent, const CString& title, int& oneTime, int& perTurn) override {
        CTradeAmountDialog dialog(title, oneTime, perTurn, parent);
        if (dialog.DoModal() != IDOK) return false;
        oneTime = dialog.m_nLumpSum;
        perTurn = dialog.m_nPerTurn;
        return true;
    }
    bool ChooseMapInformation(CWnd* parent, bool mapPeek, bool ongoingView, int& choice) override {
        CTradeMapDialog dialog(mapPeek, ongoingView, parent);
        if (dialog.DoModal() != IDOK) return false;
        // Encodes the answer as 1 for one time, 2 for ongoing and 0 for neither. The one-time flag
        // is tested first and wins if both are set.
        choice = dialog.m_bOneTime ? 1 : dialog.m_bOngoing ? 2 : 0;
        return true;
    }
    bool ChooseTradeObjects(CWnd* parent, int player, int mode, std::vector<CPoiObjectIdAndName>& chosen) override {
        CTradePoiObjectDialog dialog(player, parent);
        // The single mode value is spread over three flags, which have to be set before DoModal
        // because the dialog is initialised inside that call.
        dialog.m_bUnits = mode == enumUnits;
        dialog.m_bCities = mode == enumCities;
        dialog.m_bResources = mode == enumResourceSites;
        // The dialog starts from the caller's earlier picks, and its selection later replaces the
        // whole vector, so entries the player deselected disappear.
        dialog.m_Selection = chosen;
        if (dialog.DoModal() != IDOK) return false;
        chosen = dialog.m_Selection;
        return true;
    }
    bool ChooseTechnologies(CWnd* parent, int player, int otherParty, std::vector<CString>& names) override {
        CTradeTechnologyDialog dialog(player, otherParty, parent);
        dialog.m_Selection = names;
        if (dialog.DoModal() != IDOK) return false;
        names = dialog.m_Selection;
        return true;
    }
    bool ChooseNonAggressionPactEnd(CWnd* parent, int earliestTurn, int proposedTurn, int& chosenTurn) override {
        CNonAggressionPactDialog dialog(parent);
        // Both turns must be in place before DoModal, during which the dialog initialises itself.
        dialog.m_nMinimumTurn = earliestTurn;
        dialog.m_nInitialTurn = proposedTurn;
        if (dialog.DoModal() != IDOK) return false;
        chosenTurn = dialog.m_nResultTurn;
        return true;
    }
    void OpenTradeOffer(CWnd* parent, CTradeAgreement& agreement) override {
        CTradeDialog dialog(parent);
        // The dialog gets the address of the caller's own agreement, not a copy. The reference
        // stays valid throughout, since DoModal blocks until the dialog closes.
        dialog.SetTradeAgreement(&agreement);
        dialog.DoModal();
    }
    void OpenNewTradeAgreement(CWnd* parent) override {
        CTradeDialog2 dialog(parent);
        dialog.DoModal();
    }
    void OpenCommunication(CWnd* parent, int view) override {
        CCommunicationDialog dialog(view, parent);
        dialog.DoModal();
    }
    void WriteMail(CWnd* parent, int recipient) override {
        CSendMailDialog dialog(parent);
        dialog.AddRecipient(recipient);
        dialog.DoModal();
    }
    void WriteNewMail(CWnd* parent) override {
        CSendMailDialog dialog(parent);
        dialog.DoModal();
    }
    int AskWarOrSneakAttack(CWnd* parent, const CString& playerName) override {
        CDeclareWarOrSneakAttackDialog dialog(playerName, parent);
        // Cancelling must be sorted out first: m_nChoice starts at 1, so reading it after a cancel
        // would report a declaration of war.
        if (dialog.DoModal() != IDOK) return IOrderChoiceHost::enumWarCancel;
        return dialog.m_nChoice == 1 ? IOrderChoiceHost::enumWarDeclare : IOrderChoiceHost::enumWarSneakAttack;
    }
    void OpenForeignRelations(CWnd* parent) override {
        CForeignRelationsDialog3 dialog(parent);
        dialog.DoModal();
    }
};

// Has static lifetime because SetDiplomacyDialogs receives a plain pointer to it.
CDiplomacyDialogsInUse g_DiplomacyDialogsInUse;

}  // namespace

void InstallDiplomacyDialogs() { SetDiplomacyDialogs(&g_DiplomacyDialogsInUse); }

void UninstallDiplomacyDialogs() { SetDiplomacyDialogs(nullptr); }
