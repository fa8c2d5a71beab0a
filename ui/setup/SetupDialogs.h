// Game setup's answers to the screens' requests (the program installs them).
#pragma once

#include "states/StateSeams.h"

class CSetupDialogs : public IGameSetupDialogs {
public:
    bool RunQuickStart(CWorldBuildDesc& settings) override;
};
