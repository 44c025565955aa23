#!/usr/bin/env bash
# The main job: builds the engine and vodplay, generates sample media, shows the graph the engine builds
# for a two-track program stream, then plays it for real through the GStreamer installation. Without a
# display it plays headless and writes what was heard and seen to files, and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vodplay
bash scripts/gen-media.sh build/media
sample=build/media/real/long_two_tracks.vob
./build/vodplay --info --window 640x480 --watch "$sample"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  ./build/vodplay --headless --window 640x480 --watch --audio-out build/sample-sound.wav \
    --picture-out build/sample-picture.png "$sample"
else
  ./build/vodplay --window 640x480 --watch "$sample"
fi
