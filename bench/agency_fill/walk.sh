#!/usr/bin/env bash
# Walks the real app through an agency's year as its user would, gui_blocks watching its GUI thread, on a
# machine kept busy: Performance, Calendar and its next week, Billing, the client switcher, Strategy & Brand
# with its brief and 13 keys typed at the brief's end; then, a cut of the client running, each of those pages
# opened and left idle. Each step's blocks and a screenshot go to OUT; a table of them to stdout.
#
#   walk.sh ENV OUT [--busy N] [--idle S]
#
# ENV is the file try-app.sh prints (a session at 1440x900 filled by agency_fill.sh, signed in and past the
# onboarding, its window moved to 0,20 and sized 1438x858 so the places clicked are where they are here). N
# busy loops (default 8) run for the walk alone and end with it; S (default 20) is how long each page is
# watched while the cut runs. Per step the table gives the longest stretch the GUI thread was awake without a
# break (gui_blocks' block: what the user waits for) within 1.5 s of the action and after it, with the part
# of it the thread ran in brackets (its own work, the rest being a busy machine's wait for a processor), how
# many stretches over 16 ms there were and the thread's run time in all of them. Goals: a page shown within
# 100 ms of work, no update or key over 50 ms.
set -euo pipefail
env_file=${1:?usage: walk.sh ENV OUT [--busy N] [--idle S]}
out=${2:?usage: walk.sh ENV OUT [--busy N] [--idle S]}
shift 2
busy=8 idle=20
while [ $# -gt 0 ]; do
  case "$1" in
    --busy) busy=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    *) echo "walk: unknown option $1" >&2; exit 2 ;;
  esac
done
# shellcheck disable=SC1090
source "$env_file"
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
engine=$(engine_pid)
[ -n "$engine" ] || { echo "walk: tavo runs no engine" >&2; exit 2; }

loops=()
stop_loops() { [ ${#loops[@]} = 0 ] || kill "${loops[@]}" 2>/dev/null || true; }
trap stop_loops EXIT
for _ in $(seq "$busy"); do
  (while :; do :; done) &
  loops+=($!)
done

# The window's places, in screen pixels.
library=(77 184) calendar=(83 208) strategy=(111 278) billing=(73 309) performance=(96 340)
switcher=(213 67) brief=(829 342)
go() { click "$1" "$2"; }

printf '%-16s %22s %22s %7s %11s\n' step "action: longest (ran)" "after: longest (ran)" blocks "ran in all"
# watch LABEL SECONDS ACTION...: the action done while gui_blocks watches, then a screenshot.
watch() {
  local label=$1 seconds=$2 watcher
  shift 2
  "$here/gui_blocks" "$APP" --seconds "$seconds" --label "$label" >"$out/$label.txt" &
  watcher=$!
  sleep 0.2
  "$@"
  wait "$watcher"
  shot "$label" >/dev/null
  # The action is done 0.2 s into the watch; what starts within 1.5 s of it is the action's, the rest what the
  # page does while it shows (the cut's updates, the clock).
  awk -v label="$label" '
    /^block/ {
      ran += $7
      if ($2 < 1.7) { if ($4 > a) { a = $4; ar = $7 } } else if ($4 > b) { b = $4; br = $7 }
    }
    /^longest/ { printf "%-16s %13.1f (%5.1f) %13.1f (%5.1f) %7d %11.1f\n", label, a, ar, b, br, $5, ran }' \
    "$out/$label.txt"
}
# A picture request a video's first cut raised is put off, so the next step's clicks reach the main window.
later() {
  local w
  for w in $(xdotool search --onlyvisible --name 'Add a picture' 2>/dev/null); do
    xdotool windowactivate --sync "$w" key Escape 2>/dev/null || true
  done
  sleep 0.5
}
cut() { "$here/agency_fill.sh" "$engine" --cut >>"$out/cuts.log" 2>&1; }

later
go "${library[@]}"
sleep 2
watch performance 5 go "${performance[@]}"
watch calendar 5 go "${calendar[@]}"
watch next-week 3 key Right
watch billing 5 go "${billing[@]}"
watch switcher 3 go "${switcher[@]}"
key Escape
sleep 1
watch strategy 5 go "${strategy[@]}"
go "${brief[@]}"
key ctrl+End
sleep 1
watch typing 8 typ "Thirteen keys"
sleep 2
# A first cut makes the video the others cut again; its picture request is put off once it is asked.
cut
for page in strategy performance calendar billing; do
  go "${library[@]}"
  sleep 1
  cut
  later
  eval "at=(\"\${${page}[@]}\")"
  # shellcheck disable=SC2154
  watch "cut-$page" "$idle" go "${at[@]}"
  later
done
echo "tavo's resident size now and at its peak: $(awk '/^VmRSS|^VmHWM/ {printf "%s %d MB  ", $1, $2 / 1024}' "/proc/$APP/status")"
