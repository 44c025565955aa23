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
# A short soak on the simulated installation (about a second): over ten thousand open, play, poll and close
# cycles of every recipe, with and without the card, live objects and descriptors stay flat, memory
# within 1 MiB (the long runs are in bench/README.md).
build/soak sim build/media 10000
build/soak sim-card build/media 10000
# The engine installed, and an example host built against the install.
bash scripts/example-check.sh build
# The Windows product: the 32-bit DLL built with mingw-w64 and run under Wine.
bash scripts/windows-check.sh
# The packages an integrator installs, from the two build folders above: the .deb files, installed, used
# and purged again, and the Windows ZIP with its example host under Wine.
bash scripts/package-check.sh build build-win32
# The whole Linux suite again under AddressSanitizer and UndefinedBehaviorSanitizer (CMakePresets.json):
# any report ends its test with a failure.
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j"$jobs"
bash scripts/gen-media.sh build-sanitize/media
ctest --preset sanitize -j"$jobs"
# The fuzz targets, built with clang and the sanitizers, each run for a bounded time; any crash fails.
bash scripts/fuzz.sh 45
