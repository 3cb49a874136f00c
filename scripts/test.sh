#!/usr/bin/env bash
# Installs what is needed, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, links every
# program of the optimised build as well, and runs every test through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${TAVO_TEST_BUILD_DIR:-$root/build-test}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVO_SANITIZE=ON -DTAVO_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)"
# `tavo-vision matte` runs its person-segmentation network, and its tests check real masks.
"$root/scripts/fetch-segmentation-models.sh" "$build"
# The optimised build that scripts/run.sh and the benchmarks make, with the test programs: every program must
# compile and link there too, since what an optimised unit inlines it may no longer leave behind for another
# to link against, and a header may instantiate at -O2 what it does not at -O0. Its libraries stay static, as
# in the app that scripts/run.sh builds.
release="${TAVO_RELEASE_BUILD_DIR:-$root/build-release}"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=ON -DTAVO_SHARED_LIBS=OFF \
  -DTAVO_BUILD_BENCH=ON
cmake --build "$release" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$build"
if [[ -n "${TAVO_TEST_SHUFFLE:-}" ]]; then
  echo "test order: TAVO_TEST_SHUFFLE=$TAVO_TEST_SHUFFLE"
fi
# One test more than there are processors: a test that waits on the stand-in engine, a child program or a
# timer leaves its processor idle, about a sixth of the time on two.
ctest --output-on-failure -j "$(($(nproc) + 1))" "$@"
