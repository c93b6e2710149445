#!/usr/bin/env bash
# The console against a virtual plotter that misbehaves, on the command line: every row checks
# the exit status, that no success line was printed where there is no success, and what the
# plotter stored (nothing, or byte for byte the job that was built).
# Usage: plotter_faults_test.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
plotter=
cleanup() {
  [ -n "$plotter" ] && kill "$plotter" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1
mkdir -p config/drumplot home

# Fixtures: two films, the setup table's intensities, quick link waits.
cp "$src/examples/sample-board/top.gbr" top.gbr
cp "$src/docs/orientation/F.gbr" F.gbr
"$bin/filmsetter" import a.WPR top.gbr >/dev/null || fail "fixture: import"
"$bin/filmsetter" export a.WPR -o filmA.lbm --dpi 8128 >/dev/null || fail "fixture: export A"
"$bin/filmsetter" import b.WPR F.gbr >/dev/null || fail "fixture: import F"
"$bin/filmsetter" export b.WPR -o filmB.lbm --dpi 8128 >/dev/null || fail "fixture: export B"
"$bin/filmsetter" export a.WPR -o film3251.lbm --dpi 3251 >/dev/null || fail "fixture: export 3251"
"$bin/plotdeck" setup set 'profile[1].intensity=111' 'profile[2].intensity=122' 'profile[3].intensity=133' \
  'profile[6].intensity=166' >/dev/null || fail "fixture: setup set"
"$bin/plotdeck" align vertical --stick pattern.ljb --intensity 100 100 100 100 >/dev/null || fail "fixture: align"
head -c 262144 /dev/urandom >fw.bin
link() { printf '[Link]\nOpenAttempts=2\nOpenPause=50\nAnswerWait=300\nHandshakeAttempts=2\nHandshakeWait=200\nBlockAttempts=4\n%s\n' "$*" >config/drumplot/plotter.ini; }
link

# start_plotter OPTIONS...: a virtual plotter of its own, with an empty store.
n=0
start_plotter() {
  n=$((n + 1))
  rm -rf store && mkdir store
  "$bin/plotsim" --socket "$work/p$n.sock" --store store "$@" >plotsim.log 2>&1 &
  plotter=$!
  for _ in $(seq 200); do grep -q listening plotsim.log && break; sleep 0.02; done
  export DRUMPLOT_DEVICE=sim:$work/p$n.sock
}
stop_plotter() {
  kill "$plotter" 2>/dev/null
  wait "$plotter" 2>/dev/null
  plotter=
}
stored() { ls store 2>/dev/null | wc -l; }

# expect STATUS PATTERN COMMAND...: the status and a line of stdout or stderr matching.
expect() {
  local want=$1 pattern=$2
  shift 2
  "$@" >out 2>err
  local got=$?
  [ "$got" = "$want" ] || { fail "$* exited $got, expected $want"; cat out err; }
  if [ "$pattern" != - ] && ! grep -Eq -- "$pattern" out err; then fail "$*: '$pattern' not said"; cat out err; fi
  if [ "$want" != 0 ] && grep -q 'transferred' out err; then fail "$*: a success line for a failure"; fi
}

# A pattern job uploaded from disk goes by the pattern protocol and is stored as written.
start_plotter
expect 0 'File was transferred' "$bin/plotdeck" upload pattern.ljb --start device
stop_plotter
cmp -s store/pattern-0001.lpj pattern.ljb || fail "the uploaded pattern job is not stored as written"
grep -q ' 0 problem(s) reported' plotsim.log || { fail "plotsim found problems"; cat plotsim.log; }

# The plotter answers 10 bytes to a console that waits for echoes: in doubt, nothing or all.
link AnswerEcho=1
start_plotter --answer-bytes 10
expect 1 'Communication error' "$bin/plotdeck" plot filmA.lbm --start device
stop_plotter
case $(stored) in
  0) ;;
  1) cmp -s store/job-0001.ljb home/lastplot.ljb || fail "answers of 10 bytes: a stored job that is not the job" ;;
  *) fail "answers of 10 bytes: $(stored) files stored" ;;
esac
link

# Firmware to a plotter that falls silent after the probe: no "transferred".
start_plotter --silent-after 1
expect 1 'Communication error' "$bin/plotdeck" firmware fw.bin --yes
stop_plotter

# Profile 3 at slow speed plots at profile 3's intensity; --intensity wins over both.
expect 0 'intensity 133' "$bin/plotdeck" plot filmA.lbm --stick p3.ljb --profile 3 --speed slow
"$bin/plotdeck" info p3.ljb | grep -q 'intensity 133;' || fail "--profile 3 --speed slow did not plot at 133"
expect 0 - "$bin/plotdeck" plot filmA.lbm --stick p4.ljb --profile 3 --speed slow --rotation --intensity 90
"$bin/plotdeck" info p4.ljb | grep -q 'intensity 90;' || fail "--intensity did not win"
# Without --resolution the film's own (8128 dpi, item 5, profile 6); a 3251 dpi film has none.
expect 0 'Resolution  8128 x 25400 dpi, intensity 166' "$bin/plotdeck" plot filmA.lbm --stick own.ljb
expect 1 'The film is 3251 dpi; the plotter plots at 1625.6, 2032, 2709.3' "$bin/plotdeck" plot film3251.lbm --stick x.ljb
[ -e x.ljb ] && fail "a 3251 dpi film was plotted without a resolution"
expect 0 'The film is 3251 dpi; it will be plotted at 2709.3 dpi, 1.2 film rows to a line' \
  "$bin/plotdeck" plot film3251.lbm --stick x.ljb --resolution 3251

# Two plots of two films a moment apart while a third client holds the plotter: each waits its
# turn, and each stored job is the job its own command built.
link OpenAttempts=10 OpenPause=300
start_plotter
python3 -c "import socket,time; s=socket.socket(socket.AF_UNIX); s.connect('$work/p$n.sock'); time.sleep(1.5)" &
holder=$!
sleep 0.1
"$bin/plotdeck" plot filmA.lbm --start device >outA 2>errA &
first=$!
sleep 0.1
"$bin/plotdeck" plot filmB.lbm --start device >outB 2>errB
second=$?
wait "$first"
firstStatus=$?
wait "$holder"
stop_plotter
[ "$firstStatus" = 0 ] && [ "$second" = 0 ] || { fail "concurrent plots: $firstStatus and $second"; cat errA errB; }
grep -q 'busy with another command; waiting' errA errB || fail "no command said it waited for the plotter"
mkdir -p alone
for film in filmA filmB; do
  start_plotter
  "$bin/plotdeck" plot $film.lbm --start device >/dev/null 2>&1 || fail "plot $film alone"
  stop_plotter
  cp store/job-0001.ljb alone/$film.ljb
done
# (the stores of the concurrent run were replaced; run it again, keeping its store)
start_plotter
"$bin/plotdeck" plot filmA.lbm --start device >/dev/null 2>&1 &
first=$!
sleep 0.1
"$bin/plotdeck" plot filmB.lbm --start device >/dev/null 2>&1
wait "$first"
stop_plotter
[ "$(stored)" = 2 ] || fail "concurrent plots stored $(stored) jobs"
for f in store/*.ljb; do
  cmp -s "$f" alone/filmA.ljb || cmp -s "$f" alone/filmB.ljb || fail "a stored job is neither film's job"
done
cmp -s store/job-0001.ljb store/job-0002.ljb && fail "both stored jobs are the same film"
link

# --no-wait refuses at once while another command has the plotter.
start_plotter
flock home/plotdeck.lock sleep 2 &
locker=$!
sleep 0.2
expect 1 'The plotter is busy with another command' "$bin/plotdeck" --no-wait upload pattern.ljb --start device
wait "$locker"
stop_plotter
[ "$(stored)" = 0 ] || fail "--no-wait sent something"

# A stop during an upload says how far it came and what was kept.
start_plotter --answer-delay 150
"$bin/plotdeck" plot filmA.lbm --start device >out 2>err &
pid=$!
for _ in $(seq 200); do grep -q 'job announced' plotsim.log && break; sleep 0.02; done
sleep 0.3
kill -TERM "$pid"
wait "$pid"
got=$?
stop_plotter
[ "$got" = 143 ] || { fail "SIGTERM during an upload exited $got"; cat err; }
grep -Eq 'Interrupted after [0-9]+ of [0-9]+ blocks; the job on the plotter is incomplete. Send it again.' err ||
  { fail "no block count after a stop"; cat err; }
grep -q 'Terminated; the job is kept in .*lastplot.ljb' err || { fail "the stop did not say the job was kept"; cat err; }
grep -q 'nothing was written' err && fail "'nothing was written' after lastplot.ljb was written"

# A setup set while a plot runs is not reverted when the plot ends.
start_plotter --answer-delay 100
"$bin/plotdeck" plot filmA.lbm --start device >out 2>err &
pid=$!
for _ in $(seq 200); do grep -q 'job announced' plotsim.log && break; sleep 0.02; done
"$bin/plotdeck" setup set 'diameter[2]=99.5' >/dev/null || fail "setup set during a plot"
wait "$pid" || { fail "the plot beside setup set failed"; cat err; }
stop_plotter
"$bin/plotdeck" setup show --all >shown 2>&1
grep -q '99.5' shown || { fail "setup set during a plot was reverted when the plot ended"; grep -i diam shown; cat err; }

# A stop during status -v exits 143.
start_plotter --answer-delay 1000
"$bin/plotdeck" status -v >out 2>err &
pid=$!
sleep 0.5
kill -TERM "$pid"
wait "$pid"
got=$?
stop_plotter
[ "$got" = 143 ] || { fail "SIGTERM during status -v exited $got"; cat out err; }

# A film cut short while it is plotted: an input/output error, never a bus error.
"$bin/filmsetter" export a.WPR -o big.lbm --dpi 32512 >/dev/null || fail "fixture: export big"
"$bin/plotdeck" plot big.lbm --stick big.ljb --resolution 16256 --intensity 100 >out 2>err &
pid=$!
sleep 0.1
truncate -s 90000 big.lbm
wait "$pid"
got=$?
echo "a film cut short during its plot: exit $got" >&2
case $got in
  0) ;;  # finished before the cut
  1) grep -q 'input/output error\|can no longer be read\|damaged' err || { fail "the cut film gave no reason"; cat err; } ;;
  *) fail "a film cut short during a plot exited $got"; cat err ;;
esac

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
