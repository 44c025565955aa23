#!/usr/bin/env bash
# The test command: installs dependencies, builds, generates the test media, runs every suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
bash scripts/gen-media.sh build/media
ctest --test-dir build --output-on-failure -j"$jobs"
# The engine installed, and an example host built against the install.
bash scripts/example-check.sh build
# The Windows product: the 32-bit DLL built with mingw-w64 and run under Wine.
bash scripts/windows-check.sh
# The fuzz targets, built with clang and the sanitizers, each run for a bounded time; any crash fails.
bash scripts/fuzz.sh 45
