// The two local messages of the voice chat: this machine sent captured audio,
// or a player's voice arrived. They tell the screens who is talking and never
// leave this machine, so they have no class id.
#pragma once

#include <cstdint>

#include "net/Message.h"

class CMessage_LocalVoiceStart : public CMessage2 {
public:
    explicit CMessage_LocalVoiceStart(uint32_t timeMs = 0) : m_dwTime(timeMs) {}
    void Execute(const MessageObservers& observers) override;

    uint32_t m_dwTime;  // when the captured buffer was sent (ms)
};

class CMessage_PlayerVoiceStart : public CMessage2 {
public:
    CMessage_PlayerVoiceStart(int32_t targetId = 0, uint32_t timeMs = 0) : m_iTargetId(targetId), m_dwTime(timeMs) {}
    void Execute(const MessageObservers& observers) override;

    int32_t m_iValue = 0;
    int32_t m_iTargetId;  // the speaking target
    uint32_t m_dwTime;    // when its voice arrived (ms)
};
