// The open trade windows and foreign relations tables, so that the world's
// notices reach them: an agreement that changed refreshes the trade windows
// that show it (user-interface thread); changed relations post command 8539
// to every relations table (from any thread, the turn server's included).
#pragma once

#include "platform/String.h"

class CWnd;

inline constexpr unsigned kForeignRelationsRefreshCommand = 8539;

class ITradeAgreementView {
public:
    virtual ~ITradeAgreementView() = default;
    // The id text of the agreement shown (empty: none, or one being edited).
    virtual CString GetShownAgreementId() const = 0;
    virtual void RefreshShownAgreement() = 0;
    // Every change reaches here; views that list many agreements look at each id.
    virtual void OnTradeAgreementChanged(const CString& agreementId) {
        if (GetShownAgreementId() == agreementId) RefreshShownAgreement();
    }
};

void RegisterTradeAgreementView(ITradeAgreementView* view);
void UnregisterTradeAgreementView(ITradeAgreementView* view);
void RefreshTradeAgreementViews(const CString& agreementId);

// The open mail windows: new or sent mail posts kMailViewsRefreshCommand to
// each (from any thread).
inline constexpr unsigned kMailViewsRefreshCommand = 8637;
void RegisterMailView(CWnd* view);
void UnregisterMailView(CWnd* view);
void PostMailViewsRefresh();

// The window must stay registered only while its window exists.
void RegisterForeignRelationsTable(CWnd* table);
void UnregisterForeignRelationsTable(CWnd* table);
void PostForeignRelationsTablesRefresh();
