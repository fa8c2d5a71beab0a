/*
 * Tests the sound manager through OpenAL, asking OpenAL itself which buffer, gain and state a
 * source has. Start writes the profile and builds the manager over a prepared data folder, and the
 * test then plays, loads or fades through it. Effects take turns on a ring of twelve sources, and
 * beeps have a source of their own. Music fades are moved by a fader that takes its time from a
 * stepping clock, so a test can advance it in known steps. Cases that need other output settings
 * run as child processes, started by the SoundManagerOutput tests.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "SoundTestSupport.h"
#include "app/SoundHook.h"
#include "app/SoundManager.h"
#include "platform/gui/Hooks.h"
#include "core/AppEnvironment.h"
#include "platform/File.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

using namespace qel::test;

namespace {

ALint SourceInt(unsigned source, ALenum what) {
    // Starts at 0 so that the result is defined even when OpenAL rejects the query and writes
    // nothing.
    ALint value = 0;
    alGetSourcei(source, what, &value);
    return value;
}

class SoundManager : public ::testing::Test {
protected:
    // The clock is set free first because the fader may be asleep in it, waiting for a step that
    // will not come. After that its sleep ends by itself, and the manager can be destroyed while
    // data and clock still exist.
    void TearDown() override {
        clock.SetFree();
        manager.reset();
    }
    // Starts a manager over the data folder, with Profile.ini holding the given text.
    void Start(const std::string& profile = std::string()) {
        // The profile has to be on disk before the manager is built, because the constructor reads
        // the settings and writes them back.
        WriteAll(data.ProfileIni(), profile);
        manager = std::make_unique<CSoundManager>(&clock);
        // A failed ASSERT returns from Start alone, so the calling test goes on; the macro also
        // requires this method to return void.
        ASSERT_TRUE(manager->HasDevice());
        ASSERT_EQ(g_pSoundManager, manager.get());
    }
    CString Preference(const wchar_t* key) { return qel::GetProfileString(L"Preferences", key, L"(none)"); }

    CSoundDataFolder data;
    CSteppingClock clock;
    std::unique_ptr<CSoundManager> manager;
};

}  // namespace

TEST_F(SoundManager, LoadsTheGameEffectsAndRotatesThroughTwelveVoices) {
    Start();
    CBCSound* click = manager->GetSound(L"UI-Click.snd");
    ASSERT_NE(click, nullptr);
    EXPECT_NE(click->GetBuffer(), 0u) << "the .snd key of the data files matches the reader's";
    for (const CBCSound* sound : {&manager->m_AirRaidSiren1, &manager->m_AirRaidSiren2, &manager->m_AirRaidSiren3,
                                  &manager->m_BeepTwoUpOneLow, &manager->m_TimerNotification})
        EXPECT_NE(sound->GetBuffer(), 0u) << qel::NativePath(sound->GetName());

    const unsigned siren = manager->m_AirRaidSiren1.GetBuffer();
    manager->m_AirRaidSiren1.Play();
    // Sources are taken in a ring, (last + 1) % 12, and the last one starts as 0. The first effect
    // therefore plays on source 1 and the twelfth on source 0, which leaves source 1 as the
    // oldest.
    EXPECT_EQ(manager->GetLastSource(), 1);
    EXPECT_EQ(SourceInt(manager->GetSource(1), AL_BUFFER), static_cast<ALint>(siren));
    EXPECT_EQ(SourceInt(manager->GetSource(1), AL_SOURCE_STATE), AL_PLAYING);
    // These eleven plays bring the total to twelve, so the whole ring is in use before the click
    // is asked for.
    for (int i = 2; i <= 12; ++i) manager->m_AirRaidSiren1.Play();
    EXPECT_EQ(manager->GetLastSource(), 0);
    EXPECT_EQ(SourceInt(manager->GetSource(0), AL_BUFFER), static_cast<ALint>(siren));

    // All twelve still sound (the siren is long): the next effect takes over the oldest.
    manager->PlayNamedSound(L"UI-Click.snd");
    EXPECT_EQ(manager->GetLastSource(), 1);
    EXPECT_EQ(SourceInt(manager->GetSource(1), AL_BUFFER), static_cast<ALint>(click->GetBuffer()));
    EXPECT_EQ(SourceInt(manager->GetSource(1), AL_SOURCE_STATE), AL_PLAYING);
}

TEST_F(SoundManager, FindsSoundsByBareNameOnly) {
    qel::WriteFileAtomic(data.SoundFile(L"Extra.snd"), ReadAll(data.SoundFile(L"UI-Click.snd")));
    // Both copies are valid sounds, so when Outside.snd is not found below, the reason is the path
    // in the name and not the file's content.
    qel::WriteFileAtomic(data.Dir().File(L"Outside.snd"), ReadAll(data.SoundFile(L"UI-Click.snd")));
    Start();
    const size_t loaded = manager->GetNamedSoundCount();
    ASSERT_EQ(loaded, 1u);  // the click, loaded at start

    // PlayNamedSound never loads.
    manager->PlayNamedSound(L"Extra.snd");
    // Extra.snd is on disk but has not been requested through GetSound, so nothing plays and the
    // ring does not move.
    EXPECT_EQ(manager->GetNamedSoundCount(), loaded);
    EXPECT_EQ(manager->GetLastSource(), 0);

    const struct {
        const wchar_t* name;
        bool found;
    } cases[] = {
        {L"", false},
        {L"Missing.snd", false},
        {L"..\\Outside.snd", false},
        {L"../Outside.snd", false},
        {L"ui-click.snd", false},  // names are case-sensitive, like the files
        {L"UI-Click.snd", true},
        {L"Extra.snd", true},
    };
    // GetSound loads a sound on its first request and keeps it. Names that fail leave no entry and
    // the click was there already, so seven lookups add one sound.
    for (const auto& c : cases) EXPECT_EQ(manager->GetSound(c.name) != nullptr, c.found) << qel::NativePath(c.name);
    EXPECT_EQ(manager->GetNamedSoundCount(), loaded + 1);  // only Extra.snd was added
    // The same pointer twice shows that a repeated request is served from the kept sounds, so
    // pointers handed out earlier still match.
    EXPECT_EQ(manager->GetSound(L"Extra.snd"), manager->GetSound(L"Extra.snd"));

    // The window layer's entry loads on first use and plays.
    manager->PlaySoundNamed(L"TimerNotification.snd");
    // The count goes from 2 to 3. Source 1 is the first of the ring to be used, since the lookups
    // before this played nothing.
    EXPECT_EQ(manager->GetNamedSoundCount(), loaded + 2);
    EXPECT_EQ(manager->GetLastSource(), 1);
}

// Missing keys are filled in with defaults, and volumes are rewritten with six decimals, so "0.5"
// becomes "0.500000". An on/off text that is present stays as typed: "true" reads as off here, yet
// the file still says "true". The CPreferences flags follow another rule, under which text not
// beginning with 0 is on.
TEST_F(SoundManager, ReadsAndWritesBackThePreferences) {
    const struct {
        const char* profile;
        bool effectsOn, musicOn;
        float effectsVolume, musicVolume;
        const wchar_t *effectsOnText, *effectsVolumeText, *musicOnText, *musicVolumeText;
    } cases[] = {
        {"", true, true, 0.7f, 0.2f, L"1", L"0.700000", L"1", L"0.200000"},
        {"[Preferences]\nSoundEffectsVolume=0.5\nGameMusicOn=true\n", true, false, 0.5f, 0.2f, L"1", L"0.500000",
         L"true", L"0.200000"},
        {"[Preferences]\nSoundEffectsOn=0\nGameMusicOn=0\nGameMusicVolume=1\n", false, false, 0.7f, 1.0f, L"0",
         L"0.700000", L"0", L"1.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Start(c.profile);
        EXPECT_EQ(manager->IsSoundEffectsOn(), c.effectsOn);
        EXPECT_EQ(manager->IsGameMusicOn(), c.musicOn);
        EXPECT_FLOAT_EQ(manager->GetSoundEffectsVolume(), c.effectsVolume);
        EXPECT_FLOAT_EQ(manager->GetGameMusicVolume(), c.musicVolume);
        EXPECT_FLOAT_EQ(manager->m_InGameMusic.GetTargetVolume(), c.musicVolume);
        ALfloat gain = 0;
        // Source 11 is the last index of the ring, so its gain shows that the volume is not set on
        // the first source alone. It is applied in the third case too, where effects are off.
        alGetSourcef(manager->GetSource(11), AL_GAIN, &gain);
        EXPECT_FLOAT_EQ(gain, c.effectsVolume);
        EXPECT_EQ(Preference(L"SoundEffectsOn"), c.effectsOnText);
        EXPECT_EQ(Preference(L"SoundEffectsVolume"), c.effectsVolumeText);
        EXPECT_EQ(Preference(L"GameMusicOn"), c.musicOnText);
        EXPECT_EQ(Preference(L"GameMusicVolume"), c.musicVolumeText);
        // Without this, the assignment in Start would build the next manager before destroying the
        // old one, and two would exist at once while sharing g_pSoundManager.
        manager.reset();
    }
}

TEST_F(SoundManager, FadesTakeTwoVirtualSecondsThenStop) {
    Start();
    CBCAudiereSound& theme = manager->m_ThemeMusic;
    ASSERT_TRUE(theme.HasStream());

    theme.Play();
    ASSERT_TRUE(theme.IsPlaying());
    ASSERT_FLOAT_EQ(theme.GetCurrentVolume(), 0.5f);
    theme.FadeOut();
    EXPECT_TRUE(manager->IsFaderRunning());
    // 66 steps of 30 ms make 1.98 s. Going from 0.5 to 0 in 2 s takes off 0.0075 a step, so 66 *
    // 0.0075 = 0.495 is gone and 0.005 is left.
    for (int t = 30; t <= 1980; t += 30) clock.StepFader(*manager);
    EXPECT_TRUE(theme.IsPlaying());
    EXPECT_NEAR(theme.GetCurrentVolume(), 0.005f, 1e-4);
    EXPECT_EQ(theme.GetFadeDirection(), -1);
    // The 67th step would take the volume below 0, so it is held at 0. Reaching the end also stops
    // the stream, sets the direction back to 0 and, with no other fade left, ends the fader.
    clock.StepFader(*manager);  // 2.01 s
    EXPECT_FALSE(theme.IsPlaying());
    EXPECT_FLOAT_EQ(theme.GetCurrentVolume(), 0.0f);
    EXPECT_EQ(theme.GetFadeDirection(), 0);
    EXPECT_FALSE(manager->IsFaderRunning());

    // Fading in starts the stream silent and rises to the target in the same time.
    theme.FadeIn();
    EXPECT_TRUE(theme.IsPlaying());
    for (int t = 30; t <= 1980; t += 30) clock.StepFader(*manager);
    // Rising from 0, the same 66 steps give 0.495. One more would make 0.5025, so the volume is
    // held at the target of 0.5.
    EXPECT_NEAR(theme.GetCurrentVolume(), 0.495f, 1e-4);
    clock.StepFader(*manager);
    EXPECT_FLOAT_EQ(theme.GetCurrentVolume(), 0.5f);
    EXPECT_EQ(theme.GetFadeDirection(), 0);
    EXPECT_FALSE(manager->IsFaderRunning());

    // At the target already: nothing, even though the stream is not playing.
    manager->m_LoadingMusic.SetTargetVolume(0.0f);
    // A target of 0 equals the volume this stream already has, so there is no distance to fade and
    // no reason to start the fader.
    manager->m_LoadingMusic.FadeIn();
    EXPECT_FALSE(manager->m_LoadingMusic.IsPlaying());
    EXPECT_FALSE(manager->IsFaderRunning());
}

// At the program's end the fades are cut short: the music fading out stops,
// the music fading in stands at its target, and no fader thread is left.
TEST_F(SoundManager, FinishingTheFadesEndsThemAndTheFaderAtOnce) {
    Start();
    CBCAudiereSound& theme = manager->m_ThemeMusic;
    CBCAudiereSound& game = manager->m_InGameMusic;
    theme.Play();
    theme.FadeOut();
    game.FadeIn();
    // One step leaves both fades partway, so FinishFades has something to complete in each
    // direction.
    clock.StepFader(*manager);
    ASSERT_TRUE(manager->IsFaderRunning());
    const float target = game.GetTargetVolume();
    ASSERT_LT(game.GetCurrentVolume(), target);
    clock.SetFree();  // the real clock: the fader's sleep ends by itself
    manager->FinishFades();
    EXPECT_FALSE(manager->IsFaderRunning());
    EXPECT_FALSE(theme.IsPlaying());
    EXPECT_EQ(theme.GetFadeDirection(), 0);
    EXPECT_TRUE(game.IsPlaying());
    EXPECT_FLOAT_EQ(game.GetCurrentVolume(), target);
    EXPECT_EQ(game.GetFadeDirection(), 0);
    // A new fade starts a new fader.
    game.FadeOut();
    EXPECT_TRUE(manager->IsFaderRunning());
    // With only a fade out pending, finishing means stopping the stream at once instead of letting
    // the two seconds run.
    manager->FinishFades();
    EXPECT_FALSE(game.IsPlaying());
}

TEST_F(SoundManager, FadeOutWithATargetOfZeroEndsAtTheFirstStep) {
    Start();
    CBCAudiereSound& music = manager->m_InGameMusic;
    music.Play();
    manager->SetGameMusicVolume(0.0f);
    music.FadeOut();
    // One step is enough: with a target of 0 there is nothing to spread over two seconds, so the
    // stream has to stop and the fader has to end right away.
    clock.StepFader(*manager);
    EXPECT_FALSE(music.IsPlaying());
    EXPECT_FALSE(manager->IsFaderRunning());
}

TEST_F(SoundManager, BeepsPlayOnTheirOwnVoice) {
    Start();
    manager->Beep(500, 10);
    const ALint buffer = SourceInt(manager->GetBeepSource(), AL_BUFFER);
    // 0 is OpenAL's name for no buffer, so the size and frequency queries mean something only past
    // this check.
    ASSERT_NE(buffer, 0);
    ALint size = 0, frequency = 0;
    alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    alGetBufferi(static_cast<ALuint>(buffer), AL_FREQUENCY, &frequency);
    // Each sample takes two bytes. At 44100 Hz, for example, 10 ms are 441 samples or 882 bytes,
    // and 882 * 1000 / (2 * 44100) gives 10.
    EXPECT_EQ(size * 1000 / (2 * frequency), 10) << "milliseconds of 16-bit mono sound";
    EXPECT_EQ(manager->GetLastSource(), 0) << "the effect voices are untouched";
}

// Child runs: OpenAL reads its output settings once per process.
TEST(SoundChild, NoDevice) {
    // In a normal run the test skips itself. It makes sense only in a process whose environment
    // names an output that does not exist.
    if (!IsChildTestRun()) GTEST_SKIP() << "run by SoundManagerOutput.WithoutADevice";
    CSoundDataFolder data;
    WriteAll(data.ProfileIni(), "[Preferences]\nSoundEffectsVolume=0.5\nGameMusicOn=0\n");
    // Kept to show that a manager without a device writes nothing back, although one with a device
    // fills in missing keys.
    const std::string before = ReadAll(data.ProfileIni());
    CSoundManager manager;
    EXPECT_FALSE(manager.HasDevice());
    EXPECT_EQ(ReadAll(data.ProfileIni()), before);
    // The stored settings are what the preferences show, not full volume.
    EXPECT_FLOAT_EQ(manager.GetSoundEffectsVolume(), 0.5f);
    // The profile holds no music volume, so this is the default, while the effects volume above
    // comes from the file.
    EXPECT_FLOAT_EQ(manager.GetGameMusicVolume(), 0.2f);
    EXPECT_TRUE(manager.IsSoundEffectsOn());
    EXPECT_FALSE(manager.IsGameMusicOn());
    EXPECT_FALSE(manager.m_ThemeMusic.HasStream());
    const CBCSound* click = manager.GetSound(L"UI-Click.snd");
    ASSERT_NE(click, nullptr);
    // The sound object is handed out even without a device, so callers get a pointer either way;
    // buffer 0 marks it as having no data in OpenAL.
    EXPECT_EQ(click->GetBuffer(), 0u);
    // These three calls have to return normally when there is no device to play on.
    manager.PlayBeepAscending();
    manager.Beep(500, 10);
    manager.m_ThemeMusic.FadeIn();
    const std::string log = ReadAll(GetDebugTracePath());
    EXPECT_NE(log.find("CSoundManager::CSoundManager(), Failed alcOpenDevice\r\n"), std::string::npos) << log;
    // The first mention of the class prefix is also the last constructor line, so the constructor
    // logged once and no other method's line came before it.
    EXPECT_EQ(log.find("CSoundManager::"), log.rfind("CSoundManager::CSoundManager()")) << "one line";
    EXPECT_NE(log.find("no sound device; sound is off"), std::string::npos) << log;
}

TEST(SoundManagerOutput, WithoutADevice) {
    std::string output;
    EXPECT_TRUE(RunChildTest("SoundChild.NoDevice", "ALSOFT_DRIVERS=no-such-output", &output)) << output;
}

TEST(SoundChild, WaveOutput) {
    if (!IsChildTestRun()) GTEST_SKIP() << "run by SoundManagerOutput.IsHeard";
    const CString out = CString(std::getenv("QEL_WAVE_FILE"));
    CSoundDataFolder data;
    CSteppingClock clock;
    // Three runs, each device writing the file anew: nothing, an effect, music.
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; each is handed
        // the manager of its own run.
        void (*play)(CSoundManager&);
        bool heard;
    } runs[] = {
        {"nothing", [](CSoundManager&) {}, false},
        {"a click", [](CSoundManager& m) { m.PlayNamedSound(L"UI-Click.snd"); }, true},
        {"music", [](CSoundManager& m) { m.m_ThemeMusic.Play(); }, true},
    };
    // The silent run is the control: it shows that a manager alone stays under the limit that the
    // click and the music have to pass.
    for (const auto& run : runs) {
        {
            // The block destroys the manager before WavPeak reads the file, so the device is
            // finished with it by then.
            CSoundManager manager(&clock);
            ASSERT_TRUE(manager.HasDevice());
            run.play(manager);
            // The device mixes in real time, so without a wait the file could end before the sound
            // was written.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        const int peak = WavPeak(out);
        // A negative result would otherwise count as silence and let the first run pass.
        ASSERT_GE(peak, 0) << run.what;
        // Samples are 16-bit, as the configuration written by SoundManagerOutput.IsHeard asks, so
        // 1000 is about 3 percent of full scale.
        EXPECT_EQ(peak > 1000, run.heard) << run.what << ": peak " << peak;
    }
}

TEST(SoundManagerOutput, IsHeard) {
    TempDir dir;
    const std::string wave = qel::NativePath(dir.File(L"out.wav"));
    const CString conf = dir.File(L"alsoft.conf");
    // The wave driver writes to this file instead of a sound card. Fixing mono and 16-bit samples
    // gives the child's peak limit the same meaning on each machine.
    WriteAll(conf, "[general]\nchannels = mono\nsample-type = int16\n[wave]\nfile = " + wave + "\n");
    std::string output;
    EXPECT_TRUE(RunChildTest("SoundChild.WaveOutput",
                             "ALSOFT_DRIVERS=wave ALSOFT_CONF='" + qel::NativePath(conf) + "' QEL_WAVE_FILE='" + wave + "'",
                             &output))
        << output;
}

TEST_F(SoundManager, TheLayersBeepsAndNamedSoundsPlayThroughTheManager) {
    Start();
    ConnectSoundHook(true);
    // The address is kept because the only way to see that disconnecting worked is to find another
    // hook in its place.
    const qel::gui::ISoundHook* connected = &qel::gui::GetSoundHook();
    ::Beep(500, 10);
    EXPECT_EQ(SourceInt(manager->GetBeepSource(), AL_SOURCE_STATE), AL_PLAYING);
    qel::gui::GetSoundHook().PlayNamed(L"UI-Click.snd");
    EXPECT_EQ(manager->GetLastSource(), 1);
    const CBCSound* click = manager->GetSound(L"UI-Click.snd");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(SourceInt(manager->GetSource(1), AL_BUFFER), static_cast<ALint>(click->GetBuffer()));
    // Without a manager the hook stays quiet; disconnecting restores the layer's own.
    manager.reset();
    ::Beep(500, 10);
    // The beep above ran after the manager was destroyed, so the hook has to find the current
    // manager on each call and cannot hold on to the first one.
    ConnectSoundHook(false);
    EXPECT_NE(&qel::gui::GetSoundHook(), connected);
    // A hook someone else installed is left in place.
    class CQuiet : public qel::gui::ISoundHook {
        void Beep(int, int) override {}
        void PlayNamed(const CString&) override {}
    } quiet;
    qel::gui::SetSoundHook(&quiet);
    ConnectSoundHook(false);
    EXPECT_EQ(&qel::gui::GetSoundHook(), &quiet);
    // quiet is a local object, so it has to be taken out before the test returns and destroys it.
    qel::gui::SetSoundHook(nullptr);
}
