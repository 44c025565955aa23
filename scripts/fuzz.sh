#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for SECONDS (default 45), one after
# the other, on its corpus: the seeds of fuzz-corpus.sh (from the real media in build/media, which
# gen-media.sh makes) and what earlier runs found. Any crash, leak, sanitizer report or timeout stops
# its target, leaves the input in build-fuzz/artifacts/, and fails the script.
# Usage: fuzz.sh [SECONDS [TARGET...]]; TARGET is detect, mpeg_audio or open_play (all three by default).
# Extra libFuzzer options go in VOD_FUZZ_OPTIONS, e.g. VOD_FUZZ_OPTIONS=-seed=1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-45}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(detect mpeg_audio open_play)
build=${VOD_FUZZ_BUILD:-build-fuzz}
media=${VOD_FUZZ_MEDIA:-build/media}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVOD_FUZZ=ON -DVOD_BUILD_TESTS=OFF >/dev/null
fi
binaries=()
for target in "${targets[@]}"; do binaries+=("${target}_fuzz"); done
cmake --build "$build" -j"${VOD_FUZZ_JOBS:-$(nproc)}" --target "${binaries[@]}"
bash scripts/fuzz-corpus.sh "$media" "$build/seeds"

symbolizer=$(command -v llvm-symbolizer || command -v llvm-symbolizer-14 || true)
asan_options=detect_leaks=1${symbolizer:+:external_symbolizer_path=$symbolizer}
# The sanitizer suite's leak suppressions, each with its reason.
export LSAN_OPTIONS=suppressions=$PWD/cmake/sanitize/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# GLib's slices as plain allocations, cleared when freed, so that a slice that leaks shows as one.
export G_SLICE=always-malloc G_DEBUG=gc-friendly

mkdir -p "$build/artifacts"
failed=()
for target in "${targets[@]}"; do
  case $target in
    detect | mpeg_audio) options=(-max_len=16384) unwind= ;;
    # A run plays about a second, and a mutation may reach anywhere in a seed. Full stacks on every
    # allocation: GLib and GStreamer have no frame pointers, and the leak suppressions must see the
    # frames that own an allocation.
    open_play) options=(-max_len=131072 -len_control=0 -timeout=60 -rss_limit_mb=4096) unwind=:fast_unwind_on_malloc=0 ;;
    *) echo "fuzz.sh: unknown target $target (detect, mpeg_audio, open_play)" >&2; exit 2 ;;
  esac
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  log=$build/artifacts/$target.log
  echo "== $target: $seconds s"
  # shellcheck disable=SC2086
  if ASAN_OPTIONS=$asan_options$unwind "$build/fuzz/${target}_fuzz" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" ${VOD_FUZZ_OPTIONS:-} "$corpus" "$build/seeds/$target" >"$log" 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|^stat::number_of_executed_units|^stat::peak_rss_mb' "$log" || true
  else
    failed+=("$target")
    tail -n 60 "$log"
    echo "fuzz.sh: $target failed; the input is in $build/artifacts/, the whole log in $log" >&2
  fi
done
((${#failed[@]} == 0)) || { echo "fuzz.sh: failed: ${failed[*]}" >&2; exit 1; }
