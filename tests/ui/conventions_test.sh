#!/usr/bin/env bash
# What every program's command line has in common: --version, --help, usage errors that exit 2
# with the parser's message, -q, and the bash completion made from the command tree.
# Usage: conventions_test.sh BIN_DIR VERSION
set -uo pipefail
bin=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config
# Without a display a program started with no command says its window needs one.
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run STATUS STREAM PATTERN PROGRAM ARGS...: the exit status, and a line of stdout or stderr
# matching the pattern (- for none).
run() {
  local want=$1 stream=$2 pattern=$3
  shift 3
  (cd "$work" && "$bin/$1" "${@:2}") >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$* exited $got, expected $want"; cat "$work/out" "$work/err"
  elif [ "$pattern" != - ] && ! grep -Eq -- "$pattern" "$work/$stream"; then
    fail "$*: '$pattern' not in $stream"; cat "$work/$stream"
  fi
}

for p in filmsetter plotdeck pixfilm stripemaker plotsim; do
  run 0 out "^$p \(drumplot\) ${version//./\\.}\$" $p --version
  run 0 out '^Usage: ' $p --help
  run 0 out '^Usage: ' $p --help-all
  run 2 err 'not expected: --no-such-option|A subcommand is required|is required' $p --no-such-option
done

#     status stream pattern                                   command line
run 2 err 'A subcommand is required|needs a display'           filmsetter
run 2 err 'JOB is required'                                    filmsetter import
run 2 err 'dpi'                                                filmsetter export job.WPR -o film.lbm --dpi 5
run 2 err 'layer'                                              filmsetter import job.WPR top.gbr --layer 19
run 2 err 'frobnicate|A subcommand is required'               plotdeck frobnicate
run 2 err 'warp not in \{slow,medium,fast\}'                   plotdeck plot film.lbm --speed warp --start device
run 2 err 'excludes|--start'                                   plotdeck plot film.lbm --stick a.ljb --start device
run 2 err 'is required'                                        plotdeck upload
run 2 err 'OUTPUT is required'                                 pixfilm in.bmp
run 2 err 'threshold'                                          pixfilm in.bmp out.lbm --threshold 0
run 2 err 'sizes'                                              stripemaker --sizes 50,75
run 2 err 'JOB is required'                                    plotsim render
run 2 err 'answer-delay'                                       plotsim --answer-delay -5
# Global options after the subcommand too; a failure stays 1, not a usage error.
run 1 err 'missing\.lbm'                                       plotdeck info -q missing.lbm
run 1 - -                                                      filmsetter list -v missing.WPR

# -q: a film written, nothing on standard output. A 488 x 488 monochrome BMP of stripes.
{
  printf 'BM\x3e\x7a\x00\x00\x00\x00\x00\x00\x3e\x00\x00\x00'                       # file header
  printf '\x28\x00\x00\x00\xe8\x01\x00\x00\xe8\x01\x00\x00\x01\x00\x01\x00'           # info header
  printf '\x00\x00\x00\x00\x00\x7a\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00'
  printf '\x00\x00\x00\x00\xff\xff\xff\x00'                                           # palette
  head -c 31232 /dev/zero | tr '\0' '\017'                                            # rows
} >"$work/f.bmp"
run 0 out 'dpi' pixfilm f.bmp loud.lbm --dpi 1000
run 0 - - pixfilm -q f.bmp quiet.lbm --dpi 1000
[ -s "$work/out" ] && fail "pixfilm -q printed: $(cat "$work/out")"
[ -s "$work/quiet.lbm" ] || fail "pixfilm -q wrote no film"
run 0 - - plotdeck info quiet.lbm -q
[ -s "$work/out" ] && fail "plotdeck info -q printed: $(cat "$work/out")"

# Completion: WORDS... -> the words offered for the last one.
complete_test() {
  local want=$1 program=$2
  shift 2
  (
    source <("$bin/$program" --bash-completion) || exit 1
    COMP_WORDS=("$program" "$@")
    COMP_CWORD=$#
    cd "$work" && "_drumplot_$program"
    echo "${COMPREPLY[*]}"
  ) >"$work/completion" 2>&1
  [ "$(cat "$work/completion")" = "$want" ] || fail "completing '$program $*': got '$(cat "$work/completion")', expected '$want'"
}
#             offered                     command line
complete_test 'plot'                      plotdeck pl
complete_test 'show set'                  plotdeck setup s
complete_test 'show'                      plotdeck -q setup sh
complete_test '--speed'                   plotdeck plot film.lbm --sp
complete_test 'medium'                    plotdeck plot film.lbm --speed m
complete_test ''                          plotdeck plot film.lbm --intensity ''
complete_test 'quiet.lbm'                 plotdeck plot qu
complete_test '--layers'                  filmsetter export job.WPR --lay
complete_test 'inch metric'               filmsetter import job.WPR top.gbr --units ''
complete_test '--laser'                   plotsim render --las
complete_test '--version'                 stripemaker --vers

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
