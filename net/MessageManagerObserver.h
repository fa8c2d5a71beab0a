// CMessageManagerObserver: how screens and states learn about traffic. Every
// operation is empty by default; an observer overrides what it needs and
// registers with the message manager. Called on the user-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/String.h"

class CMessage2;
class CMessage_TextMessage;
class CMessage2_CreatingGameSetup;
class CMessage2_LoadingMultiplayerGame;
class CMessage2_EndedGameSetup;
class CMessage2_ConnectedToGameServer;
class CMessage2_DisconnectedFromGameServer;
class CNewMessageTargetConnectNotification;
class CMessageTargetChangedNotification;
class CUserDisconnectedNotification;
class CUserConnectionLostNotification;
class CWorldBuildDesc;

class CMessageManagerObserver {
public:
    virtual ~CMessageManagerObserver() = default;

    // Peers (from notifications)
    virtual void OnNewMessageTarget(CNewMessageTargetConnectNotification* /*n*/) {}
    virtual void OnMessageTargetChanged(CMessageTargetChangedNotification* /*n*/) {}
    virtual void OnUserDisconnected(CUserDisconnectedNotification* /*n*/) {}
    virtual void OnUserConnectionLost(CUserConnectionLostNotification* /*n*/) {}
    // Game setup (legacy messages), each with the sender's target id. Every
    // observer gets the same settings record; one that keeps it holds the pointer.
    virtual void OnGameSettings(std::shared_ptr<CWorldBuildDesc> /*settings*/, int /*senderId*/) {}
    virtual void OnSetupGameReply(const CString& /*text1*/, int /*firstInt*/, const CString& /*text2*/,
                                  int /*senderId*/, int /*secondInt*/) {}
    virtual void OnGameServerUsers() {}
    virtual void OnSetupSignal9(int /*senderId*/) {}
    virtual void OnSetupSignal10(int /*senderId*/) {}
    virtual void OnSetupSignal11(int /*senderId*/) {}
    virtual void OnSetupSignal12(int /*senderId*/) {}
    virtual void OnGameStarting(int /*senderId*/) {}
    // Voice
    virtual void OnPlayerVoiceStart(CMessage2* /*message*/) {}
    virtual void OnLocalVoiceStart(CMessage2* /*message*/) {}
    // Game play
    virtual void OnForeignRelationsFeelings() {}
    virtual void OnTextMessage(CMessage_TextMessage* /*message*/) {}
    // Setup and connection messages
    virtual void OnCreatingGameSetup(CMessage2_CreatingGameSetup* /*message*/) {}
    virtual void OnLoadingMultiplayerGame(CMessage2_LoadingMultiplayerGame* /*message*/) {}
    virtual void OnEndedGameSetup(CMessage2_EndedGameSetup* /*message*/) {}
    virtual void OnConnectedToGameServer(CMessage2_ConnectedToGameServer* /*message*/) {}
    virtual void OnDisconnectedFromGameServer(CMessage2_DisconnectedFromGameServer* /*message*/) {}

    // For other screens; nothing in messaging calls these
    virtual void OnGameServerStarted() {}
    virtual void OnConnectedToServer(int /*value*/) {}
    virtual void OnTextNotice(const CString& /*text*/) {}
    virtual void OnLegacyTextPair(const CString& /*text1*/, const CString& /*text2*/) {}
    virtual void OnPlayerVoiceStop(int /*targetId*/) {}
    virtual void OnLocalVoiceStop(CMessage2* /*message*/) {}
};

// The registered observers in registration order. An observer may remove
// itself (or another) while a walk is under way: its entry is emptied, walks
// skip empty entries, and the list is compacted once no walk runs.
class MessageObservers {
public:
    class Iterator {
    public:
        Iterator(const std::vector<CMessageManagerObserver*>* list, size_t i) : m_pList(list), m_i(i) { Skip(); }
        CMessageManagerObserver* operator*() const { return (*m_pList)[m_i]; }
        Iterator& operator++() {
            ++m_i;
            Skip();
            return *this;
        }
        bool operator!=(const Iterator& other) const { return Index() != other.Index(); }

    private:
        void Skip() {
            while (m_i < m_pList->size() && !(*m_pList)[m_i]) ++m_i;
        }
        // The end is wherever the list ends now (observers added during a walk are visited).
        size_t Index() const { return m_i < m_pList->size() ? m_i : SIZE_MAX; }
        const std::vector<CMessageManagerObserver*>* m_pList;
        size_t m_i;
    };

    Iterator begin() const { return Iterator(&m_List, 0); }
    Iterator end() const { return Iterator(&m_List, SIZE_MAX); }
    size_t size() const;
    void Add(CMessageManagerObserver* observer) { m_List.push_back(observer); }
    // Empties every entry equal to the observer; compacts unless keepSlots.
    void Remove(CMessageManagerObserver* observer, bool keepSlots);
    void Compact();

private:
    std::vector<CMessageManagerObserver*> m_List;  // not owned; null for a removed one
};
