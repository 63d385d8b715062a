#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release and installs Corvanel.vst3 into
# ~/.vst3, where Linux hosts look for VST3 plug-ins.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/deps.sh"

cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVANEL_BUILD_TESTS=OFF -DCORVANEL_BUILD_BENCHMARKS=OFF
cmake --build "$root/build-release" --target Corvanel_VST3 -j "$jobs"

bundle="$root/build-release/Corvanel_artefacts/Release/VST3/Corvanel.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Corvanel.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Corvanel.vst3"
