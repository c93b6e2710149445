#!/usr/bin/env bash
# Ctrl-C or SIGTERM to a program showing its window closes the window as its close button does,
# and the program exits 128 + the signal (130, 143).
# Usage: stop_signal_test.sh BIN_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen DISPLAY=${DISPLAY:-:99}
failures=0
for program in filmsetter pixfilm plotdeck stripemaker; do
  for sig in TERM INT; do
    "$bin/$program" >"$work/out" 2>&1 &
    pid=$!
    sleep 1
    kill -s $sig $pid
    for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
      echo "FAIL: $program still runs 5 s after SIG$sig"; kill -9 $pid; failures=$((failures + 1)); continue
    fi
    wait $pid; status=$?
    want=$([ $sig = TERM ] && echo 143 || echo 130)
    [ $status = $want ] || { echo "FAIL: $program exited $status after SIG$sig, expected $want"; cat "$work/out"; failures=$((failures + 1)); }
  done
done
echo "$failures failure(s)"
[ $failures = 0 ]
