// What the message manager needs of the play-by-email client: queueing an
// outgoing event, starting the next upload, the seat passwords, and the
// events downloaded for it. The play-by-email client implements it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/String.h"

class CBCCurl;
class CPBEMGameEvent;

// Event status values the manager acts on.
inline constexpr int kPBEMEventReadCompletely = 7;
inline constexpr int kPBEMEventExecuted = 8;

// The fields of a received event the manager reads.
struct CPBEMEventInfo {
    CString m_strGameName;
    int m_iEventId = 0;
    int m_iStatus = 1;
    bool m_bToServer = false;
    int m_iFromPlayer = 0;
    int m_iToPlayer = 0;
    std::string m_Data;      // the message's bytes
    CString m_strFileName;   // the event file that holds it
};

class CPlayByEmailClient {
public:
    virtual ~CPlayByEmailClient() = default;

    // Outgoing
    // Starts the next pending upload when none runs.
    virtual void UploadEvent() = 0;
    virtual void QueueOutgoingEvent(const CString& gameName, const CString& password, bool fromServer, int fromPlayer,
                                    bool toServer, int toPlayer, const std::string& eventType,
                                    const CString& summary, const std::string& data1, const std::string& data) = 0;
    // Seat password of the tracked game with the key ("%s-P%02d"); empty when not tracked.
    virtual CString GetPassword(const CString& key) = 0;

    // Incoming
    virtual bool HasReceivedEvents() = 0;
    // Empties the received list, in ascending event id.
    virtual std::vector<std::shared_ptr<CPBEMGameEvent>> TakeReceivedEvents() = 0;
    virtual CPBEMEventInfo DescribeEvent(const CPBEMGameEvent& event) = 0;
    virtual void SetEventStatus(CPBEMGameEvent& event, int status) = 0;
    virtual bool IsEventProcessed(int eventId) = 0;
    virtual void MarkEventProcessed(const CString& fileName, int eventId) = 0;
    // An event came from a program more than 10 versions newer: apply no more.
    virtual bool IsTooNew() = 0;
    // A check or download request the message manager observes has ended (on its thread).
    virtual void HandleRequestFinished(CBCCurl* /*request*/) {}
};
