// The common-state kit's bodies, compiled once for every test program that uses it.
#include "common/CommonStateTestKit.h"

#include <unistd.h>

#include "ai/ServerAIGame.h"

namespace qel::test {

// The call is recorded before the frame is drawn, so an onCall hook runs first and can change what
// DrawFrame sees. SetProgressText records without drawing.
void RecordingUI::BeginProgress(const CString& text) {
    Add("BeginProgress " + Narrow(text));
    DrawFrame();
}
void RecordingUI::SetProgressText(const CString& text) { Add("ProgressText " + Narrow(text)); }
void RecordingUI::SetProgressPosition(int position) {
    Add("Progress " + std::to_string(position));
    DrawFrame();
}
void RecordingUI::EndProgress() {
    Add("EndProgress");
    DrawFrame();
}
void RecordingUI::ShowMessage(const CString& text) { Add("Message " + Narrow(text)); }
void RecordingUI::ShowWarning(const CString& title, const CString& text) {
    Add("Warning " + Narrow(title) + ": " + Narrow(text));
}
CString RecordingUI::ChooseMissingUnitset(const CString& title, const CString& question) {
    Add("Ask " + Narrow(title) + ": " + Narrow(question));
    return chosenUnitset;
}
bool RecordingUI::HasGameScreen() const { return screen; }
void RecordingUI::CreateGameScreen() {
    screen = true;
    viewed = -1;
}
// The world is looked up through the global common state, and shown becomes null when there is
// none. Both fields are set before Add, so a hook on "View 2" already finds player 2's world.
void RecordingUI::SetViewedWorld(int player) {
    viewed = player;
    shown = g_pCommonState ? g_pCommonState->GetWorldForPlayer(player) : nullptr;
    Add("View " + std::to_string(player));
}
int RecordingUI::GetViewedPlayer() const { return viewed; }
void RecordingUI::SwitchToGameScreen() { Add("SwitchToGameScreen"); }
void RecordingUI::BeginNewTurn() { Add("BeginNewTurn"); }
// The reverse order of SetViewedWorld: the hook still sees the old world, and shown is cleared
// before returning so that later frames don't read a detached world.
void RecordingUI::DetachWorlds() {
    Add("DetachWorlds");
    shown = nullptr;
}
void RecordingUI::ApplyMapEditorView(const float view[4]) {
    Add("EditorView " + std::to_string(view[0]) + " " + std::to_string(view[1]) + " " + std::to_string(view[2]) +
        " " + std::to_string(view[3]));
}
bool RecordingUI::IsAutosaveTwice() const { return autosaveTwice; }
// Without a real screen the interface's own version runs, whereas the three calls below then do
// nothing. None of the four is added to calls.
void RecordingUI::BeginTurnUpdate(CWorldDescPlayer& world, CServerToPlayerUpdateContent& update) {
    if (turnScreens) turnScreens->BeginTurnUpdate(world, update);
    else ICommonStateUI::BeginTurnUpdate(world, update);
}
void RecordingUI::OnPlayerSubmitted(int player, int turn) {
    if (turnScreens) turnScreens->OnPlayerSubmitted(player, turn);
}
void RecordingUI::TurnProcessingBegun() {
    if (turnScreens) turnScreens->TurnProcessingBegun();
}
void RecordingUI::ServerTurnBegun() {
    if (turnScreens) turnScreens->ServerTurnBegun();
}

// The entry is stored first, so a hook that uses Has or Positions finds the call it is being told
// about.
void RecordingUI::Add(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
}
// Compares whole strings: "Progress 5" does not match a recorded "Progress 50".
bool RecordingUI::Has(const std::string& call) const {
    for (const auto& c : calls)
        if (c == call) return true;
    return false;
}
std::vector<int> RecordingUI::Positions() const {
    std::vector<int> out;
    // Searching backwards from position 0 makes rfind a prefix test. The trailing blank keeps
    // "ProgressText ..." out, and "Progress 40" yields 40 from its tenth character on.
    for (const auto& c : calls)
        if (c.rfind("Progress ", 0) == 0) out.push_back(std::stoi(c.substr(9)));
    return out;
}

void RecordingUI::DrawFrame() {
    if (!drawFrames || !shown) return;
    // The world's mutex is held while its objects are read, as another thread may be changing
    // them. framedObjects is a running sum: two frames of 5 objects give 10.
    std::lock_guard<qel::RecursiveMutex> lock(shown->GetMutex());
    framedObjects += static_cast<int>(shown->GetAllObjects().size());
    ++frames;
}

int CountKind(const CWorldDesc& world, int kind, int owner) {
    int n = 0;
    // Each match adds 1, the value of a true comparison. A negative owner accepts everyone, while
    // owner 0 still filters.
    for (IWorldPoi* poi : world.GetAllObjects())
        n += poi->GetKind() == kind && (owner < 0 || poi->GetOwner() == owner);
    return n;
}

void DeliverLastUpdate(CWorldDescServer& server, CWorldDescPlayer& world) {
    CByteStream wire;
    {
        // The update found belongs to the server, so the lock lasts until it has been written to
        // the stream; applying it needs only the copy. A failed ASSERT leaves just this function,
        // and the caller runs on.
        std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
        const CServerToPlayerUpdate* update = server.FindLastUpdate(world.GetOwnPlayer());
        ASSERT_NE(update, nullptr);
        update->Write(wire);
    }
    // Reading has to start at the first byte written.
    wire.SetPosition(0);
    CServerToPlayerUpdate received;
    ASSERT_TRUE(received.Read(wire));
    world.ServerToPlayerUpdate(received);
    world.SeekToTurnStart();
}

namespace {

int& CommonStateKitCounter() {
    static int n = 0;
    return n;
}

}  // namespace

// Members are built in declaration order, so ai, computers and ui exist before state takes
// references to them. Keep state declared after them.
CommonStateKit::CommonStateKit(bool realComputers)
    : ai(10),
      computers(realComputers ? std::make_unique<CServerAIGame>() : nullptr),
      state(computers ? static_cast<IAIGame&>(*computers) : ai, ui) {
    if (computers) computers->GetPacing().SetNoSleeps(true);
    // The process id separates parallel test programs and the counter separates kits within one:
    // the second kit of process 4321 gets qel-common-4321-2.
    folder = std::filesystem::temp_directory_path() /
             ("qel-common-" + std::to_string(::getpid()) + "-" + std::to_string(++CommonStateKitCounter()));
    // A folder of an earlier process with the same id that ended without
    // its clean-up is stale: a running one never shares this process's id.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Unitsets");
    std::filesystem::create_directories(folder / "SavedGames");
    std::filesystem::create_directories(folder / "MapsAndScenarios");
    const std::filesystem::path source = RepositoryData();
    // copy_file throws if the target already exists, so the folder must have been emptied first.
    std::filesystem::copy_file(source / "Unitsets" / "Official 1900-2030.Pellwick.unitset",
                               folder / "Unitsets" / "Official 1900-2030.Pellwick.unitset");
    qel::SetDataFolder(CString(qel::Utf8ToWide(source.string())));
    qel::SetUserDataFolder(CString(qel::Utf8ToWide(folder.string())));
    SetUnitsetsFolder(Folder("Unitsets"));
    SetSavedGamesFolder(Folder("SavedGames"));
    SetMapsAndScenariosFolder(Folder("MapsAndScenarios"));
    m_pPreviousTargets = GetMessageTargetManager();
    SetMessageTargetManager(&targets);
    targets.SetLocalName(L"Me");
    services.Install();
}

CommonStateKit::~CommonStateKit() {
    // The state is cleared while the services, targets and folders it was set up with are still in
    // place.
    state.Clear();
    services.Uninstall();
    SetMessageTargetManager(m_pPreviousTargets);
    SetUnitsetsFolder(CString());
    SetSavedGamesFolder(CString());
    SetMapsAndScenariosFolder(CString());
    qel::SetUserDataFolder(CString());
    // With an error code remove_all reports failure instead of throwing, which from a destructor
    // would end the program.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// The closing slash lets a file name be appended directly.
CString CommonStateKit::Folder(const char* name) const {
    return CString(qel::Utf8ToWide((folder / name).string() + "/"));
}

std::unique_ptr<CWorldBuildDesc> CommonStateKit::Settings(const std::vector<int>& kinds, int widthUnits) {
    auto settings = std::make_unique<CWorldBuildDesc>();
    settings->SetWorldSize(widthUnits, widthUnits);
    settings->m_strUnitsetFileName = kDefaultUnitset;
    settings->m_iLandForm = 2;
    int number = 0;
    for (int kind : kinds) {
        auto player = std::make_unique<CPlayer>();
        player->m_iNumber = ++number;
        player->m_iKind = kind;
        player->m_strName.Format(L"Name %d", number);
        if (kind == enumLocalPlayer) {
            // The test is on the player number: for local, computer, local, player 1 gets the own
            // target, player 2 none and player 3 a new network peer added to the kit's directory.
            if (number == 1) {
                player->m_iMessageTargetId = targets.GetOwnId();
            } else {
                auto target = std::make_shared<CMessageTarget_NetworkPeer>(L"Second", 3, 1);
                targets.AddMessageTarget(target);
                player->m_iMessageTargetId = target->GetId();
            }
        }
        settings->AddPlayer(std::move(player));
    }
    settings->m_iPlayerCount = number;
    return settings;
}

bool CommonStateKit::NewGame(std::unique_ptr<CWorldBuildDesc> settings, unsigned seed) {
    // Seeding comes just before the game is built, so the same seed repeats the same draws.
    qel::SRand(seed);
    return state.NewGame(std::move(settings));
}

void CommonStateKit::ChangePlayerKind(int number, int kind) {
    if (CWorldDescServer* server = state.GetServerWorld()) server->StopThread();
    // A missing game description and an unknown number both end as null and fail the assertion.
    CPlayer* player = state.GetWorldBuildDesc() ? state.GetWorldBuildDesc()->FindPlayer(number) : nullptr;
    ASSERT_NE(player, nullptr);
    player->m_iKind = kind;
}

}  // namespace qel::test
