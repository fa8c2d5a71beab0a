// The build's version, shared by the game and the tray program.
#pragma once

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionBuild = 1;
