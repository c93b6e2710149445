#!/usr/bin/env bash
# plotdeck setup on the command line: exit statuses, all-or-nothing changes, the printout, and a
# set intensity reaching a plot. Usage: plotdeck_setup_test.sh BIN_DIR
set -uo pipefail
bin=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export DRUMPLOT_HOME=$home
failures=0

# expect STATUS COMMAND...: runs plotdeck with the arguments and checks the exit status.
expect() {
  local want=$1
  shift
  "$bin/plotdeck" "$@" >"$home/out" 2>"$home/err"
  local got=$?
  # Option errors found by the parser leave with the parser's own codes (2 and above).
  if [ "$want" = usage ] && [ "$got" -ge 2 ]; then got=usage; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: plotdeck $* exited $got, expected $want"; cat "$home/out" "$home/err"
    failures=$((failures + 1))
  fi
}
# contains FILE PATTERN: the last command's output has a line matching the pattern.
contains() {
  if ! grep -Eq -- "$2" "$home/$1"; then
    echo "FAIL: '$2' not in $1:"; cat "$home/$1"
    failures=$((failures + 1))
  fi
}

expect 0 setup set 'profile[1].intensity=150' 'diameter[1]=120.02'
expect 0 setup show --all
contains out '^   1  1625 dpi, fast speed +150 '
contains out '^  \* 1 \[ \] +120\.0200 '

#       status  arguments                                              message
expect 2 setup set 'diameters[1]=120';                 contains err 'drum-linearity\[1\.\.69\]'
expect 2 setup set 'diameter[1]';                      contains err 'not NAME=VALUE'
expect 1 setup set 'angle-error=0.5' 'diameter[1]=200'; contains err 'outside 10\.0000\.\.159\.9900'
expect 1 setup set 'overburn=3';                       contains err 'Make editable'
expect 0 setup set --service 'overburn=3' 'use-linear-encoder=0'
expect 1 setup set 'active-diameter=2';                contains err 'diameter\[2\] = 0\.0000 is outside'
expect 0 setup set 'diameter[2]=125' 'diameter[2].name=Film 0.18 mm' 'active-diameter=2'
expect 0 setup show --json
contains out '"angle-error": 0,'   # the refused command above changed nothing
contains out '"overburn": 3,'
contains out '"active-diameter": 2,'
contains out '"diameter\[2\]\.name": "Film 0\.18 mm",'
contains out '"invalid-field": null'

expect 1 setup clear;                                  contains err 'Are you sure\?'
expect 0 setup show --json;                            contains out '"diameter\[2\]": 125,'
expect 0 setup clear --yes
expect 0 setup show --json;                            contains out '"diameter\[1\]": 128,'
contains out '"profile\[1\]\.intensity": 170,'

expect 0 setup print -o "$home/table.pdf" --serial 123/45 --light-profile
contains out '2 pages'
expect 1 setup print -o "$home/no/such/dir/table.pdf"
expect 1 setup print --printer drumplot-no-such-printer
expect usage setup print --printer x -o "$home/x.pdf"

# Export and import keep working as subcommands.
expect 0 setup export "$home/copy.phs"
expect 0 setup import "$home/copy.phs"
expect 1 setup import "$home/missing.phs"

# The intensity set for profile 1 is what a plot at item 0 (1625 dpi) takes without --intensity.
"$bin/stripemaker" -o "$home/TestBitmap25400.bmp" >/dev/null && "$bin/pixfilm" "$home/TestBitmap25400.bmp" "$home/film.lbm" --dpi 8128 >/dev/null  # 109 mm long: fits the axis at 1625 dpi
expect 0 setup set 'profile[1].intensity=150'
expect 0 plot "$home/film.lbm" --resolution 1625 --stick "$home/job.ljb"
contains out 'intensity 150'
contains out 'L:150'

[ "$failures" = 0 ] && echo "plotdeck setup: all checks passed"
exit $((failures > 0))
