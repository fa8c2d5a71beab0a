// The seams the lower libraries declare for the game in progress, answered
// from g_pCommonState: the rules context, the world services, the document
// header readers, and the factory that makes and reads the map objects.
// The program installs one at start-up (Install) and removes it at exit.
#pragma once

#include "core/DocumentHeaderServices.h"
#include "objects/MapAnimation.h"
#include "objects/ObjectServices.h"
#include "rules/RulesBuildContext.h"
#include "world/WorldObjects.h"
#include "world/WorldServices.h"

// The world services' game-screen questions under names of their own: the
// object services ask the same question with another meaning.
class CWorldScreenServices : public IWorldServices {
public:
    bool GetGameScreenPlayer(int& player) final { return GetWorldScreenPlayer(player); }
    void BeginNewTurn(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) final {
        BeginWorldScreenTurn(world, update);
    }
    virtual bool GetWorldScreenPlayer(int& player) = 0;
    virtual void BeginWorldScreenTurn(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) = 0;
};

// The object services' game-screen question: the shown player only while
// the game is not over.
class CObjectScreenServices : public IObjectServices {
public:
    bool GetGameScreenPlayer(int& player) final { return GetObjectScreenPlayer(player); }
    virtual bool GetObjectScreenPlayer(int& player) = 0;
};

class CCommonStateServices : public IRulesBuildContext,
                             public CWorldScreenServices,
                             public IDocumentHeaderServices,
                             public IWorldFactory,
                             public CObjectScreenServices,
                             public IAnimationServices {
public:
    // Registers the object classes and installs every seam.
    void Install();
    // Restores the defaults of every seam this object holds.
    void Uninstall();

    // IRulesContext
    bool GetCellDistance(int x1, int y1, int x2, int y2, float& distance) const override;
    bool GetCellGrid(SCellGrid& grid) const override;
    float GetResearchRate() const override;
    bool HasPlayer(int player) const override;
    CString GetPlayerUnitsubset(int player) const override;
    bool IsHumanPlayer(int player) const override;
    std::vector<int> GetPlayerNumbers() const override;
    bool HasServerWorld() const override;
    bool ServerKnowsTechnology(int player, const CString& tech) const override;
    bool HasPlayerWorld(int player) const override;
    bool PlayerWorldKnowsTechnology(int player, const CString& tech) const override;
    bool HasPlayerProxy(int player) const override;
    bool ProxyKnowsTechnology(int player, const CString& tech) const override;
    void GiveTechnology(int player, const CString& tech) override;
    // IRulesBuildContext: without it no build item resolves, so no city
    // could finish a unit.
    CUnitset* GetCurrentUnitset() const override;
    // The player world the game screen shows: a copy without the server
    // world (a joined or play-by-email player) tests research against it.
    int GetShownWorldPlayer() const override;
    bool ShownWorldKnowsTechnology(const CString& tech) const override;
    // The graphics bundle's unit image (none without a bundle: headless games
    // and their turns never see one): without it no template had a picture
    // and the map drew no unit.
    CUnitTemplateImage* LoadUnitImage(const CString& name) override;
    CUnitTemplateImage* FindUnitPictureImage(const CString& name) override;

    // IAnimationServices
    double GetClockSeconds() override;
    CAnimationLibrary* GetAnimationLibrary() override;
    CWorldDesc* GetAuthoritativeWorld() override;

    // IWorldServices
    // The game screen's player while it shows a world; its turn start seeks
    // the shown world to the turn's start.
    bool GetWorldScreenPlayer(int& player) override;
    void BeginWorldScreenTurn(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) override;
    bool FindMessageTarget(int targetId, int& connectionType) override;
    CString GetLocalUserName() override;
    CString GetFlagDisplayName(const CString& flagTitle) override;
    CString GetRandomPlayerName(const CString& flagFile, const std::vector<CString>& usedNames) override;
    void GetDefaultUnitset(CString& fileName, CString& title) override;
    bool HasServerWorld() override;
    std::vector<CFoodTechnology> GetFoodTechnologies() override;
    bool PlayerHasTechnology(int player, const CString& technology) override;
    std::unique_ptr<IFlagPicture> CreateFlagPicture(EFlagPictureKind kind) override;
    bool IsLocalPlayerWorld(const CWorldDesc* world) override;
    std::vector<CWorldDescPlayer*> GetLocalPlayerWorlds() override;
    bool IsMultiplayerHost() override;
    bool IsMultiplayerClient() override;
    bool SaveGame(const CString& fileName) override;
    // The turn: orders to the server through the message manager, and the
    // game screen's side of it.
    std::unique_ptr<CPlayerToServerUpdateContent> CreatePlayerToServerUpdate() override;
    void SendPlayerToServerUpdate(int fromTarget, CPlayerToServerUpdateContent& update) override;
    void OnPlayerSubmitted(int player, int turn) override;
    void ShowMessageLine(const CInstantMessageLine& line) override;
    void UpdateSubmittedTurnsDisplay() override;
    // A play-by-email seat's tracker follows the turn its world shows.
    void UpdatePBEMGameTurn(const CString& key, int turn) override;
    bool IsShownWorld(const CWorldDesc* world) override;
    bool IsAutosaveOn() override;
    // A hosting player world that applied its update without an autosave
    // lets the computer players plan again; the computer player of a world's
    // own number hears that its update was applied.
    void ResumeComputerPlayers() override;
    void NotifyComputerPlayerUpdateProcessed(int player) override;
    void RefreshGameScreen() override;
    void QueueMailForComputerPlayer(int player, INationalGameEvent& mail) override;
    void QueueTradeOfferForComputerPlayer(int player, INationalGameEvent& offer) override;
    void RefreshMailAndTradeEntries() override;
    void PostForeignRelationsRefresh() override;
    void RefreshTradeWindows(const CString& agreementId) override;
    CWorldDesc* GetServerWorld() override;
    CWorldDescPlayerProxy* GetPlayerProxy(int player) override;
    // The in-game notice that a player has lost, when one is installed.
    void ShowPlayerHasLost(int player) override;

    // IDocumentHeaderServices
    bool ReadGameFileHeader(const CString& path, CHeaderInformationForGame& header) override;
    bool ReadMapHeader(const CString& path, CHeaderInformationForMap& header) override;
    bool ReadScenarioHeader(const CString& path, CHeaderInformationForScenario& header) override;
    bool SelectUnitset(const CString& fileName, CString& unitsetFileName) override;

    // IWorldFactory
    std::unique_ptr<CBaseObject> CreateObject(EObjectClass objectClass) override;
    std::unique_ptr<IWorldRecord> ReadPbemResult(CByteStream& stream) override;
    std::unique_ptr<IWorldRecord> ReadReplayList(CByteStream& stream) override;

    // IObjectServices
    const CUnitTemplate* FindUnitTemplate(const CString& internalName) override;
    bool GetObjectScreenPlayer(int& player) override;
    bool GetReplayTime(float& time) override;
    void OnSelectionChanged(int id, bool selected) override;
    bool IsHumanPlayer(int player, bool& human) override;
};

// The default rules set's standard file name (its file name as it stands
// when the catalogue has no such entry), and with its FileUID.
CString GetDefaultUnitsetName();
void GetDefaultUnitsetNames(CString& fileName, CString& fileUID);

// The notice ShowPlayerHasLost opens (the in-game dialogs install it); null: quiet.
void SetPlayerLostNotice(void (*notice)(int player));
