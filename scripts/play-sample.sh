#!/usr/bin/env bash
# The main job: builds the engine and vodplay, generates a sample program stream, shows the graph the
# engine builds for it, then plays it to its end.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vodplay
bash scripts/gen-media.sh build/media
sample=build/media/program.vob
./build/vodplay --info --window 640x480 --watch "$sample"
./build/vodplay --window 640x480 --watch "$sample"
