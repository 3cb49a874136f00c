#!/usr/bin/env bash
# Installs what is needed, builds tavo with its stand-in engine and account server, registers the tavo://
# scheme for this user, and starts tavo. The stand-in account server runs beside it on 127.0.0.1 and stops
# when tavo quits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="${TAVO_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVO_BUILD_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

# The set-up screen's display font (OFL) is fetched as its npm package through npm itself, which knows where
# its registry is. Offline, or without npm, the app uses its fallback font.
fonts="$build/share/tavo/fonts"
if [ ! -f "$fonts/anton-latin-400-normal.woff2" ]; then
  tmp=$(mktemp -d)
  package=""
  if command -v npm >/dev/null 2>&1 &&
    (cd "$tmp" && npm pack --silent @fontsource/anton >/dev/null 2>&1); then
    package=$(ls "$tmp"/*.tgz 2>/dev/null | head -n 1 || true)
  fi
  if [ -n "$package" ] && tar -xzf "$package" -C "$tmp" package/files/anton-latin-400-normal.woff2 2>/dev/null; then
    mkdir -p "$fonts"
    cp "$tmp/package/files/anton-latin-400-normal.woff2" "$fonts/"
  else
    echo "Could not fetch the display font; tavo uses its fallback."
  fi
  rm -rf "$tmp"
fi

# The person-segmentation network of `tavo-vision matte`; without it the tool says what is missing.
"$root/scripts/fetch-segmentation-models.sh" "$build" ||
  echo "Could not fetch the person-segmentation network; tavo-vision matte will not run."

# tavo:// links (the browser sign-in comes back through one) open this build of tavo.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
install -m 644 "$build/share/applications/tavo.desktop" "$apps/tavo.desktop"
update-desktop-database "$apps" >/dev/null 2>&1 || true
xdg-mime default tavo.desktop x-scheme-handler/tavo || true

# The stand-in account server, on a free loopback port; its first line names its address. It hands out
# made-up YouTube and Instagram client credentials (unless set) so that both connect rows work; the stand-in
# engine connects with them without reaching any platform.
account_out=$(mktemp)
TAVO_STANDIN_YOUTUBE_CLIENT="${TAVO_STANDIN_YOUTUBE_CLIENT:-stand-in-youtube:stand-in-secret}" \
TAVO_STANDIN_INSTAGRAM_CLIENT="${TAVO_STANDIN_INSTAGRAM_CLIENT:-stand-in-instagram:stand-in-secret}" \
  "$build/bin/tavo-standin-account" --state "${XDG_DATA_HOME:-$HOME/.local/share}/tavo-standin-account.json" \
  >"$account_out" &
account_pid=$!
trap 'kill "$account_pid" 2>/dev/null || true; rm -f "$account_out"' EXIT
for _ in $(seq 50); do
  grep -q 'listening on' "$account_out" && break
  sleep 0.1
done
server=$(grep -o 'http://127.0.0.1:[0-9]*' "$account_out" | head -n 1)
[ -n "$server" ] || { echo "The stand-in account server did not start."; exit 1; }
echo "Stand-in account server: $server"

TAVO_SERVER="$server" "$build/bin/tavo" "$@"
