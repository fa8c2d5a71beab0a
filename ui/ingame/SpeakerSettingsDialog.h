// CSpeakerSettingsDialog: whose voice chat is heard. One switch for incoming
// voice from everybody (the network object's), one per human player
// connected over the network (the listen flag of that player's message
// target). Every change acts at once; the dialog keeps no state of its own.
#pragma once

#include <memory>
#include <vector>

#include "toolkit/BCStatic2.h"
#include "toolkit/BCToggleButton.h"
#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"
#include "toolkit/MaskedBitmap.h"

class CSpeakerSettingsDialog : public CCustomDialog {
public:
    static constexpr int kCommandIncomingVoice = 8119;
    static constexpr int kFirstPlayerSwitch = 20000;
    static constexpr int kLastPlayerSwitch = 20020;

    explicit CSpeakerSettingsDialog(CWnd* parent = nullptr);
    ~CSpeakerSettingsDialog() override;
    BOOL OnInitDialog() override;

    void OnIncomingVoice();
    void OnPlayerToggle(int id);

    struct SPlayerSwitch {
        std::unique_ptr<CBCToggleButton> m_pButton;
        int m_nTargetId = 0;
    };
    const std::vector<SPlayerSwitch>& GetPlayerSwitches() const { return m_PlayerSwitches; }
    CBCToggleButton& GetIncomingVoiceSwitch() { return m_btnIncomingVoice; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void UpdatePlayerToggle(SPlayerSwitch& entry);

    CGeneralWindow m_wndContainer;
    CMaskedBitmap m_bmpSpeaker;
    CBCStatic2 m_lblSpeaker;
    CBCToggleButton m_btnIncomingVoice;
    std::vector<SPlayerSwitch> m_PlayerSwitches;
};
