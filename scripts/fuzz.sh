#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in their own folder and runs each in turn.
#
#   scripts/fuzz.sh [SECONDS]   fuzz every target SECONDS seconds (default 60); new corpus entries go to the
#                               build folder, never into the repo
#   scripts/fuzz.sh --seeds     run every target once over its seed corpus only (the regression run of CI)
#   scripts/fuzz.sh --build     only build the targets
#
# TAVO_FUZZ_BUILD_DIR chooses the build folder (default build-fuzz, and build-fuzz-seeds for --seeds),
# TAVO_FUZZ_TARGETS a space-separated subset, TAVO_FUZZ_JOBS the build's parallel jobs (default 2). Exits 77
# when clang or libFuzzer is missing, so CTest reports the run as skipped. A finding stops the run with the
# reproducer's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=fuzz
seconds=60
case "${1:-}" in
  --seeds) mode=seeds ;;
  --build) mode=build ;;
  '') ;;
  *[!0-9]*) echo "usage: scripts/fuzz.sh [SECONDS | --seeds | --build]" >&2; exit 2 ;;
  *) seconds=$1 ;;
esac

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ is not installed; skipped" >&2
  exit 77
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }' > "$probe/p.cpp"
if ! "$cxx" -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p" 2>/dev/null; then
  echo "fuzz: $cxx has no libFuzzer (install libclang-rt-14-dev); skipped" >&2
  exit 77
fi

# Fuzzing wants libFuzzer's usual -O1 (many runs a second, still exact stack traces). The seed run executes each
# input once, so the build is most of its time: it compiles unoptimised, in half the time, in a folder of its own
# so that neither mode rebuilds the other's objects.
if [[ $mode == seeds ]]; then
  build="${TAVO_FUZZ_BUILD_DIR:-$root/build-fuzz-seeds}"
  optimise=-O0
else
  build="${TAVO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
  optimise=-O1
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_FLAGS_FUZZ="$optimise -gline-tables-only" \
  -DCMAKE_CXX_COMPILER="$cxx" \
  -DTAVO_FUZZ=ON -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${TAVO_FUZZ_JOBS:-2}" --target tavo_fuzzers
[[ $mode == build ]] && exit 0

targets=${TAVO_FUZZ_TARGETS:-$(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' |
  sed 's/^fuzz_//' | sort | tr '\n' ' ')}
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
status=0
for target in $targets; do
  binary="$build/fuzz/fuzz_$target"
  seeds=("$root/fuzz/corpus/$target")
  # The snapshot target also starts from the codec's own test fixtures, the network reader's from the fetched
  # networks (fetched into the fuzz build's own folder; without them it starts from the hand-made ones only).
  [[ $target == snapshot ]] && seeds+=("$root/tests/records/fixtures")
  if [[ $target == tflite_graph ]]; then
    if "$root/scripts/fetch-segmentation-models.sh" "$build" >/dev/null; then
      seeds+=("$build/share/tavo/models")
    else
      echo "fuzz: $target starts without the fetched networks" >&2
    fi
  fi
  options=(-timeout=10 -rss_limit_mb=2048)
  # The network reader's target runs networks the size of the fetched ones, some seconds each in this
  # instrumented build on a busy machine: a hang is still one past a minute.
  [[ $target == tflite_graph ]] && options=(-timeout=60 -rss_limit_mb=2048)
  # Pictures are far longer than libFuzzer's guess from the seeds: a scan, a chunk or an animation's frames
  # that only bite past a few kilobytes are reached too.
  [[ $target == picture ]] && options+=(-max_len=262144)
  [[ -f "$root/fuzz/dict/$target.dict" ]] && options+=("-dict=$root/fuzz/dict/$target.dict")
  findings="$build/findings/$target"
  mkdir -p "$findings"
  if [[ $mode == seeds ]]; then
    files=()
    for dir in "${seeds[@]}"; do
      while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$dir" -type f -print0)
    done
    if ! "$binary" "${options[@]}" -artifact_prefix="$findings/" "${files[@]}" >"$findings/seeds.log" 2>&1; then
      echo "fuzz: $target FAILED on its seeds; see $findings/seeds.log" >&2
      tail -n 30 "$findings/seeds.log" >&2
      status=1
    else
      echo "fuzz: $target ok over ${#files[@]} seeds"
    fi
    continue
  fi
  # New inputs go to a corpus in the build folder, which starts from the seeds.
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  log="$findings/fuzz.log"
  echo "fuzz: $target for ${seconds}s"
  if ! "$binary" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    reproducer=$(grep -o "Test unit written to .*" "$log" | tail -n 1 | sed 's/Test unit written to //')
    echo "fuzz: $target found a fault; reproducer: ${reproducer:-see $log}" >&2
    exit 1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  speed=$(grep -o 'exec/s: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || echo 0)
  echo "fuzz: $target ok: $runs runs, ${speed} exec/s, corpus $(ls "$corpus" | wc -l) entries"
done
exit $status
