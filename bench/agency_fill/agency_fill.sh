#!/usr/bin/env bash
# An agency's year, made in a running stand-in engine through its HTTP interface, as tavo itself talks to it:
# 200 clients, the first (the one the app shows after its onboarding) with a connected YouTube channel, 5,000
# posts scheduled over the year ahead, 2,000 invoices (all void but the last, as a month takes one invoice at a
# time) and a brief of 2 MB on one line; and a vault of 5,000 notes, one of them 20 MB. Every text is made up,
# drawn from a fixed seed, and says so. Then the app mirrors the state as a user's would be after a year.
#
#   agency_fill.sh ENGINE_PID [--brief-mb N] [--note-mb N] [--seed N] [--video FILE]   fill
#   agency_fill.sh ENGINE_PID --cut [--video FILE]                                    a cut of the client
#
# ENGINE_PID is the stand-in engine tavo started (in a try-app session: `engine_pid`). Its port and token are
# read where tavo hands them over, its command line and environment; its home (TAVO_HOME) holds the vault. The
# notes are the one part written as files: the vault is a folder of the user's own notes, which the engine
# only reads (it has no route that writes a user's note). The posts need a rendered clip, so the fill first
# cuts a short video (made with ffmpeg unless --video names one) and waits for its clips. Run again, it makes
# only what is missing and sets the brief and the large note to the sizes given.
set -euo pipefail

pid=${1:?usage: agency_fill.sh ENGINE_PID [--brief-mb N] [--note-mb N] [--seed N] [--video FILE] [--cut]}
shift
brief_mb=2 note_mb=20 seed=108 video="" cut_only=0
clients=200 posts=5000 invoices=2000 notes=5000
while [ $# -gt 0 ]; do
  case "$1" in
    --brief-mb) brief_mb=$2; shift 2 ;;
    --note-mb) note_mb=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --video) video=$2; shift 2 ;;
    --cut) cut_only=1; shift ;;
    *) echo "agency_fill: unknown option $1" >&2; exit 2 ;;
  esac
done
for tool in curl jq awk ffmpeg; do
  command -v "$tool" >/dev/null || { echo "agency_fill: needs $tool" >&2; exit 2; }
done

[ -r "/proc/$pid/environ" ] || { echo "agency_fill: no process $pid to read" >&2; exit 2; }
port=$(tr '\0' '\n' <"/proc/$pid/cmdline" | sed -n '/^--port$/{n;p;q}')
token=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^TAVO_ENGINE_TOKEN=//p')
home=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^TAVO_HOME=//p')
if [ -z "$port" ] || [ -z "$token" ] || [ -z "$home" ]; then
  echo "agency_fill: process $pid is not a stand-in engine started by tavo" >&2
  exit 2
fi

work=$(mktemp -d /tmp/agency_fill.XXXX)
trap 'rm -rf "$work"' EXIT
# The token goes to curl in a file, never on a command line others can read.
printf 'Authorization: Bearer %s\nContent-Type: application/json\n' "$token" >"$work/headers"
chmod 600 "$work/headers"
base="http://127.0.0.1:$port"

# call METHOD PATH [BODY-FILE]: the answer on stdout; a refusal stops the fill with the engine's words.
call() {
  local out status
  out="$work/answer"
  if [ $# -ge 3 ]; then
    status=$(curl -sS -o "$out" -w '%{http_code}' -X "$1" -H @"$work/headers" --data-binary @"$3" "$base/$2")
  else
    status=$(curl -sS -o "$out" -w '%{http_code}' -X "$1" -H @"$work/headers" "$base/$2")
  fi
  if [ "$status" -ge 300 ]; then
    echo "agency_fill: $1 /$2 answered $status: $(head -c 400 "$out")" >&2
    exit 1
  fi
  cat "$out"
}
say() { printf '%s %s\n' "$(date +%T)" "$*" >&2; }

client=$(call GET snapshot | jq -r '.workspaces[0].id')

# A video to cut: a test picture with a tone, long enough for the client's three clips.
source_video() {
  if [ -n "$video" ]; then
    realpath "$video"
    return
  fi
  local made="$home/agency-fill-$1.mp4"
  [ -f "$made" ] || ffmpeg -loglevel error -y -f lavfi -i "testsrc=size=640x360:rate=25:duration=150" \
    -f lavfi -i "sine=frequency=440:duration=150" -shortest -c:v libx264 -preset ultrafast -c:a aac "$made"
  echo "$made"
}

# Starts a cut of the client's video and prints its video id.
start_cut() {
  jq -n --arg path "$1" --arg ws "$client" '{path: $path, workspace_id: $ws}' >"$work/body"
  call POST videos "$work/body" | jq -r '.id'
}

# A cut of the client while the app shows it: a cut again of its newest video besides the one whose clips are
# posted (the first cut of a video also asks for a picture, in a window of its own that would stand in front of
# the pages), once that video's last cut has ended. A new video the first time.
if [ "$cut_only" = 1 ]; then
  # shellcheck disable=SC2016 # a jq program
  pick='([.publications[0].clip_id] as $posted | [.clips[] | select(.id | IN($posted[])) | .video_id]) as $year
    | [.videos[] | select(.workspace_id == $ws and (.id | IN($year[]) | not))] | sort_by(.created_at) | last
    | if . == null then "" else "\(.id) \(.latest_job.id) \(.latest_job.status)" end'
  read -r vid job status < <(call GET snapshot | jq -r --arg ws "$client" "$pick") || true
  if [ -z "${vid:-}" ]; then
    vid=$(start_cut "$(source_video cut)")
    say "cutting the new video $vid of client $client"
    exit 0
  fi
  for _ in $(seq 300); do
    case "$status" in succeeded | failed | cancelled) break ;; esac
    sleep 1
    read -r vid job status < <(call GET snapshot | jq -r --arg ws "$client" "$pick")
  done
  echo '{"options": {}}' >"$work/body"
  call POST "jobs/$job/retry" "$work/body" >/dev/null
  say "cutting video $vid of client $client again"
  exit 0
fi

say "engine on port $port, client $client"

# --- 199 more clients
have=$(call GET snapshot | jq '.workspaces | length')
for ((i = have + 1; i <= clients; i++)); do
  jq -n --arg name "$(printf 'Stand-in client %03d (made up)' "$i")" '{name: $name}' >"$work/body"
  call POST workspaces "$work/body" >/dev/null
done
say "clients: $(call GET snapshot | jq '.workspaces | length')"

# --- the client's YouTube channel, connected as a browser would: the sign-in page of the stand-in opened
if [ "$(call GET snapshot | jq --arg ws "$client" '[.channels[] | select(.workspace_id == $ws)] | length')" = 0 ]; then
  echo '{"platform":"youtube"}' >"$work/body"
  url=$(call POST "workspaces/$client/channels" "$work/body" | jq -r '.auth_url')
  curl -sSf -o /dev/null "$url"
fi
say "channel connected"

# --- a cut, for the clips the posts publish (the client's ready clips, when an earlier fill made them)
ready() {
  call GET snapshot | jq -r --arg ws "$client" '[.videos[] | select(.workspace_id == $ws) | .id] as $videos
    | .clips[] | select(.status == "ready" and (.video_id | IN($videos[]))) | .id'
}
mapfile -t clips < <(ready)
if [ ${#clips[@]} = 0 ]; then
  vid=$(start_cut "$(source_video year)")
  for _ in $(seq 600); do
    status=$(call GET snapshot | jq -r --arg v "$vid" '.videos[] | select(.id == $v) | .latest_job.status // "none"')
    case "$status" in succeeded | failed | cancelled) break ;; esac
    sleep 1
  done
  mapfile -t clips < <(ready)
  [ ${#clips[@]} -gt 0 ] || { echo "agency_fill: the cut ($status) made no clip to post" >&2; exit 1; }
fi
say "clips to post: ${#clips[@]}"

# --- 5,000 posts over the year ahead from tomorrow, 14 a day, the clips in turn
have=$(call GET snapshot | jq --arg ws "$client" '[.publications[] | select(.workspace_id == $ws)] | length')
if [ "$have" -lt "$posts" ]; then
  jq -n --arg ws "$client" --argjson n $((posts - have)) --arg day "$(date -u -d tomorrow +%F)" \
    --argjson clips "$(printf '%s\n' "${clips[@]}" | jq -R . | jq -s .)" \
    '{workspace_id: $ws, privacy: "public", clip_ids: [range($n) as $i | $clips[$i % ($clips | length)]],
      schedule: {start_date: $day, start_time: "08:00", timezone: "Europe/Berlin", per_day: 14}}' >"$work/body"
  call POST publications "$work/body" >/dev/null
fi
say "posts: $(call GET snapshot | jq '.publications | length')"

# --- a billing plan and 2,000 invoices: each raised, and voided so the month takes the next
jq -n '{plan: {client_name: "Stand-in client (made up)", client_email: "billing@example.com", currency: "usd",
  monthly_fee: 150000, clips_included: 20, extra_clip_fee: 5000, due_days: 14}}' >"$work/body"
call PATCH "workspaces/$client" "$work/body" >/dev/null
echo '{}' >"$work/empty"
have=$(call GET snapshot | jq --arg ws "$client" '[.invoices[] | select(.workspace_id == $ws)] | length')
for ((i = have + 1; i <= invoices; i++)); do
  id=$(call POST "workspaces/$client/invoices" "$work/empty" | jq -r '.id')
  [ "$i" = "$invoices" ] || call POST "invoices/$id/void" "$work/empty" >/dev/null
  [ $((i % 250)) = 0 ] && say "invoices: $i"
done

# --- the brief: N MB of made-up sentences on one line
awk -v seed="$seed" -v bytes=$((brief_mb * 1024 * 1024)) 'BEGIN {
  srand(seed); split("founder hiring culture launch pricing customers story podcast guest moment agency " \
    "growth clip hook audience retention series episode product team", w, " ")
  s = "Stand-in brief (made-up text for a benchmark):"
  out = s; n = length(s)
  while (n < bytes) { t = " " w[int(rand() * 20) + 1]; out = out t; n += length(t); if (length(out) > 65536) { printf "%s", out; out = "" } }
  printf "%s", out }' >"$work/brief"
call GET snapshot | jq --arg ws "$client" '.workspaces[] | select(.id == $ws) | .strategy | del(.references_read)' \
  >"$work/strategy"
jq --rawfile brief "$work/brief" '{strategy: (. + {brief: $brief})}' "$work/strategy" >"$work/body"
call PATCH "workspaces/$client" "$work/body" >/dev/null
say "brief: $(call GET snapshot | jq --arg ws "$client" '.workspaces[] | select(.id == $ws) | .strategy.brief | length') characters"

# --- the vault: 5,000 notes of the user's, one of N MB
vault="$home/vault/Agency notes (made up)"
mkdir -p "$vault"
awk -v seed="$seed" -v n="$notes" -v dir="$vault" -v big=$((note_mb * 1024 * 1024)) 'BEGIN {
  srand(seed); split("call brief idea hook guest launch review numbers pricing episode", w, " ")
  for (i = 1; i <= n; i++) {
    f = sprintf("%s/note-%04d.md", dir, i)
    printf "# Stand-in note %d (made up)\n\n", i > f
    for (p = 0; p < 3; p++) {
      line = "-"
      for (k = 0; k < 12; k++) line = line " " w[int(rand() * 10) + 1]
      print line > f
    }
    if (i == 1) {
      line = ""
      for (k = 0; k < 64; k++) line = line " " w[int(rand() * 10) + 1]
      for (b = 0; b < big; b += length(line) + 1) print line > f
    }
    close(f)
  }}'
say "notes: $(find "$home/vault" -name '*.md' | wc -l), the largest $(du -h "$vault/note-0001.md" | cut -f1)"
say "done: revision $(call GET snapshot | jq .rev)"
