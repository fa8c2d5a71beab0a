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
};

void RegisterTradeAgreementView(ITradeAgreementView* view);
void UnregisterTradeAgreementView(ITradeAgreementView* view);
void RefreshTradeAgreementViews(const CString& agreementId);

// The window must stay registered only while its window exists.
void RegisterForeignRelationsTable(CWnd* table);
void UnregisterForeignRelationsTable(CWnd* table);
void PostForeignRelationsTablesRefresh();
