/*
 * Links the window layer to the sound manager: a hook passes beeps and named sounds on, and a
 * second clock reads the layer's tick count. The hook looks up g_pSoundManager at each call, so it
 * may be connected before the manager exists.
 */
#include "app/SoundHook.h"

#include "app/SoundClock.h"
#include "app/SoundManager.h"
#include "platform/Clock.h"
#include "platform/gui/Hooks.h"
#include "platform/gui/WindowSystem.h"

namespace {

class CLayerSoundClock final : public ISoundClock {
public:
    uint32_t GetTime() override { return qel::gui::GetTickCount(); }
    void Sleep(int ms) override { qel::SleepMs(ms); }
};

class CSoundManagerHook final : public qel::gui::ISoundHook {
public:
    void Beep(int hz, int ms) override {
        if (g_pSoundManager) g_pSoundManager->Beep(hz, ms);
    }
    void PlayNamed(const CString& name) override {
        if (g_pSoundManager) g_pSoundManager->PlaySoundNamed(name);
    }
};

}  // namespace

ISoundClock& GetLayerSoundClock() {
    static CLayerSoundClock clock;
    return clock;
}

void ConnectSoundHook(bool on) {
    // Static because the layer is handed a bare pointer to it.
    static CSoundManagerHook hook;
    if (on) qel::gui::SetSoundHook(&hook);
    else if (&qel::gui::GetSoundHook() == &hook) qel::gui::SetSoundHook(nullptr);  // another hook stays
}
