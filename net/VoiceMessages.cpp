/*
 * Each message, when executed, passes itself to every observer in list order through the
 * observer's matching method.
 */
#include "net/VoiceMessages.h"

void CMessage_LocalVoiceStart::Execute(const MessageObservers& observers) {
    for (CMessageManagerObserver* o : observers) o->OnLocalVoiceStart(this);
}

void CMessage_PlayerVoiceStart::Execute(const MessageObservers& observers) {
    for (CMessageManagerObserver* o : observers) o->OnPlayerVoiceStart(this);
}
