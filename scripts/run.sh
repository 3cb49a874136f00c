#!/usr/bin/env bash
# Installs what is needed, builds tavo and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${TAVO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"
if [ -x "$build/bin/tavo" ]; then
  exec "$build/bin/tavo" "$@"
fi
echo "Built: $(ls "$build/bin" 2>/dev/null | tr '\n' ' ')"
echo "The tavo window does not exist yet: so far only the engine records and the tools above are built."
