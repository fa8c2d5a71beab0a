#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again; needs root (or sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang llvm libclang-rt-14-dev lld python3-clang-14
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg62-turbo-dev
  libcurl4-openssl-dev libcpp-httplib-dev libsqlite3-dev libssl-dev
  libenet-dev libspeex-dev libspeexdsp-dev portaudio19-dev
  fonts-liberation2 libsdl2-dev libcairo2-dev libpango1.0-dev libfreetype-dev libfontconfig-dev
  libgl-dev libegl-dev libgl1-mesa-dri xvfb xauth xdotool openbox x11-utils curl
  libopenal-dev libvorbis-dev libasound2-dev xdg-utils
  liblitehtml-dev
  libsystemd-dev libx11-dev dbus trayer dunst
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
