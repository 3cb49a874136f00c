#!/usr/bin/env bash
# Runs one test program for CTest. LeakSanitizer checks for leaks as a program exits, from a tracer that stops
# every thread; on a loaded machine that tracer now and then crashes ("Tracer caught signal 11") after every
# test function has passed, a fault of the sanitizer's runtime rather than of the program. Such a run is
# repeated once; any other failure stands as it is.
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [[ $status -ne 0 ]] && grep -q '^Tracer caught signal' "$log" &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$log" &&
    grep -qE '^Totals: [0-9]+ passed, 0 failed' "$log"; then
  echo "run-test: LeakSanitizer's tracer crashed after every test passed; running the program once more" >&2
  "$@"
  exit $?
fi
exit "$status"
