#!/usr/bin/env bash
# Nothing is overwritten or sent by mistake: each misuse ends with a message and a non-zero
# status, and the file that was there is unchanged; --force does it with a warning.
# Usage: misuse_test.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config DRUMPLOT_DEVICE=sim:$work/no-plotter
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1

# Fixtures: a Gerber file, a job, a film, a plot job, a setup table and service images.
cp "$src/examples/sample-board/top.gbr" top.gbr
"$bin/filmsetter" import job.WPR top.gbr >/dev/null || fail "fixture: import"
"$bin/filmsetter" export job.WPR -o film.lbm >/dev/null || fail "fixture: export"
"$bin/plotdeck" plot film.lbm --stick job.ljb --intensity 100 >/dev/null || fail "fixture: plot"
"$bin/plotdeck" setup export table.phs >/dev/null || fail "fixture: setup export"
"$bin/filmsetter" export job.WPR -o f1000.lbm --dpi 1000 >/dev/null || fail "fixture: export at 1000 dpi"
printf 'just some notes\n' >notes.txt
"$bin/plotdeck" view top.gbr -o f.bmp >/dev/null || fail "fixture: view"
head -c 262144 /dev/zero >zero.bin
: >empty.bin
head -c 1000 /dev/urandom >short.bin
printf 'M48\nT1C0.8\n%%\nT1\nX1000Y1000\nM30\n' >holes.drl
for f in top.gbr job.WPR film.lbm job.ljb table.phs notes.txt zero.bin; do cp "$f" "$f.orig"; done

# case STATUS PATTERN VICTIM PROGRAM ARGS...: the status, a line of stderr matching the pattern,
# (- for any) and the victim (- for none) byte for byte as it was.
case_() {
  local want=$1 pattern=$2 victim=$3
  shift 3
  "$bin/$1" "${@:2}" >out 2>err
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$* exited $got, expected $want"; cat out err
  elif [ "$pattern" != - ] && ! grep -Eq -- "$pattern" err; then
    fail "$*: '$pattern' not in stderr"; cat err
  fi
  if [ "$victim" != - ] && ! cmp -s "$victim" "$victim.orig"; then fail "$*: $victim was changed"; fi
  return 0
}

#     status pattern                                   victim     command line
case_ 1 'top.gbr is not a job file'                    top.gbr    filmsetter import top.gbr job.WPR
case_ 1 'top.gbr is not a job file'                    top.gbr    filmsetter add top.gbr job.WPR --layer 2
case_ 1 'top.gbr is not a job file'                    top.gbr    filmsetter move top.gbr --board 1 --to 1,1
case_ 1 'top.gbr is not a job file'                    top.gbr    filmsetter list top.gbr
case_ 1 'notes.txt is not a job file'                  notes.txt  filmsetter mark notes.txt M1
case_ 1 'notes.txt is not a photoplotter film'         notes.txt  filmsetter export job.WPR -o notes.txt
case_ 1 'job.ljb is not a photoplotter film'           job.ljb    pixfilm f.bmp job.ljb
case_ 1 'notes.txt is not a plot job or pattern job'   notes.txt  plotdeck plot film.lbm --stick notes.txt --intensity 100
case_ 1 'film.lbm is not a setup table'                film.lbm   plotdeck setup export film.lbm
case_ 1 'film.lbm is neither a plot job nor a pattern job; nothing was sent' film.lbm plotdeck upload film.lbm --start device
case_ 1 'notes.txt is neither a plot job nor a pattern job' -     plotdeck upload notes.txt --start direct
head -c 300000 job.ljb >cut.ljb
case_ 1 'cut.ljb is a plot job of 300000 bytes, not a whole number of 262144-byte blocks' - plotdeck upload cut.ljb --start device
case_ 1 'refused: no terminal to ask on; give --yes'   zero.bin   plotdeck firmware zero.bin
case_ 1 'only zero bytes'                              zero.bin   plotdeck firmware zero.bin --yes
case_ 1 'Bad firmware file !'                          -          plotdeck firmware empty.bin
case_ 1 'Bad firmware file !'                          -          plotdeck firmware short.bin
case_ 1 'Bad encoder correction table  file !'         zero.bin   plotdeck encoder zero.bin
case_ 1 'The film is 1000 dpi; the plotter plots at 1625.6, 2032, 2709.3, 4064, 5418.7, 8128 or 16256 dpi along the drum axis' - \
      plotdeck plot f1000.lbm --stick a.ljb --intensity 100
[ -e a.ljb ] && fail "a film of no plotter resolution was plotted"

# --force does it, with a warning: the job replaced, the film written, the upload tried.
cp top.gbr victim.gbr
case_ 0 'warning: .*victim.gbr is not a job file; replacing it' - filmsetter import victim.gbr top.gbr --force
"$bin/filmsetter" list victim.gbr >/dev/null || fail "--force import did not leave a job"
case_ 1 "Photoplotter isn't connected" - plotdeck firmware zero.bin --force --yes

# Every writer guards its target: an input is never replaced, a file the suite keeps only with
# --force.
mkdir -p d && cp top.gbr d/in.drl.orig && printf 'M48\nINCH,TZ\nT1C0.8\n%%\nT1\nX1000Y1000\nM30\n' >d/in.drl && cp d/in.drl d/in.drl.orig
case_ 2 'is one of the command.s own inputs'           d/in.drl   filmsetter drill job.WPR d/in.drl -o d/in.drl
cp top.gbr other.gbr && cp other.gbr other.gbr.orig
case_ 1 'other.gbr is a Gerber file; it was left as it is' other.gbr filmsetter preview job.WPR -o other.gbr
case_ 1 'job.ljb is a plot job; it was left as it is'  job.ljb    filmsetter print job.WPR -o job.ljb
case_ 1 'table.phs is a setup table; it was left as it is' table.phs plotdeck view top.gbr -o table.phs
case_ 1 'film.lbm is a photoplotter film'              film.lbm   plotsim render job.ljb -o film.lbm
case_ 1 'job.WPR is a job file; it was left as it is'  job.WPR    stripemaker -o job.WPR
case_ 1 'job.WPR is a job file'                        job.WPR    plotdeck setup print -o job.WPR
case_ 0 'replacing it .--force.'                       -          filmsetter preview job.WPR -o victim.gbr --force
# An aperture list named by a job is replaced only where it is a list.
cp notes.txt notes2.txt && cp notes2.txt notes2.txt.orig
"$bin/filmsetter" add job.WPR top.gbr --layer 4 --board 1 --apertures notes2.txt >/dev/null 2>&1 || fail "fixture: add with a list"
case_ 1 'notes2.txt is not an aperture list'           notes2.txt filmsetter apertures job.WPR --layer 4 --set D10=round,60
# An aperture report that gives no aperture imports nothing; a board drawn with D-codes no
# aperture defines is not exported.
cp job.WPR job.WPR.orig
case_ 1 'gives no aperture read as IsoCam report'       job.WPR    filmsetter import-apertures job.WPR job.WPR --type isocam --layer 1
printf 'G90*\nD10*\nX1000Y1000D03*\nX2000Y1000D03*\nM02*\n' >rs274d.gbr
"$bin/filmsetter" import d.WPR rs274d.gbr >/dev/null 2>&1 || fail "fixture: import an RS-274D board"
case_ 1 'draws with D10, which no aperture defines'    -          filmsetter export d.WPR -o d.lbm
[ -e d.lbm ] && fail "a board with undefined D-codes was exported"

# A converter that hangs is ended with the command by the first Ctrl-C.
printf '#!/bin/sh\nsleep 300\n' >hang.sh && chmod +x hang.sh
mkdir -p config/drumplot && printf '[Setup]\nApertureConverter=%s\n' "$work/hang.sh" >>config/drumplot/derevov.ini
"$bin/filmsetter" import-apertures job.WPR notes.txt --type converter --layer 1 >out 2>err &
pid=$!
sleep 0.5
kill -INT $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then fail "import-apertures still runs 10 s after Ctrl-C"; kill -9 $pid; fi
wait $pid; [ $? = 130 ] || { fail "import-apertures after Ctrl-C did not exit 130"; cat err; }
pgrep -f "$work/hang.sh" >/dev/null && fail "the converter outlived the command"
[ -e notes.txt.Env ] && fail "a stopped converter imported something"

# Paths are never cut: a job in a deep folder is saved where it was named.
deep=$work/$(printf 'f%.0s' $(seq 60))/$(printf 'g%.0s' $(seq 60))
mkdir -p "$deep"
case_ 0 - - filmsetter import "$deep/deep.WPR" top.gbr
[ -s "$deep/deep.WPR" ] || fail "the ${#deep}-character job path was not saved where it was named"
case_ 0 - - filmsetter add "$deep/deep.WPR" top.gbr --layer 2 --board 1
"$bin/filmsetter" list "$deep/deep.WPR" | grep -q 'Layer 2\|(2)' || fail "add to a deep job did not land in it"
long=$work/$(printf 'm%.0s' $(seq 80)).gbr
cp top.gbr "$long"
case_ 1 'the settings keep at most 64'                 -          filmsetter settings --mark 1,Cross,"$long"
case_ 0 - - filmsetter export job.WPR -o "$(printf 'n%.0s' $(seq 250)).lbm"
[ -s "$(printf 'n%.0s' $(seq 250)).lbm" ] || fail "a 254-character file name was not written"

# The setup table is never destroyed: a damaged one stays and nothing plots on the defaults.
cp home/MX700.phs good.phs
head -c 5043 good.phs >home/MX700.phs && cp home/MX700.phs damaged.orig
case_ 0 - - plotdeck setup show
cmp -s home/MX700.phs damaged.orig || fail "setup show changed a damaged table"
grep -q 'Configuration table damaged' err || fail "setup show did not warn of the damaged table"
case_ 1 'calibration is not known'                     -          plotdeck plot film.lbm --stick dmg.ljb --intensity 100
cmp -s home/MX700.phs damaged.orig || fail "plot changed a damaged table"
case_ 0 - - plotdeck setup set 'diameter[1]=120.02'
ls home/MX700.phs.damaged-* >/dev/null 2>&1 || fail "setup set did not keep the damaged table aside"
cmp -s home/MX700.phs.damaged-* damaged.orig || fail "the kept table is not the damaged one"
# A link stays a link, a mode stays the mode.
mv home/MX700.phs real.phs && ln -s "$work/real.phs" home/MX700.phs && chmod 600 real.phs
case_ 0 - - plotdeck setup set 'diameter[1]=120.03'
[ -L home/MX700.phs ] || fail "setup set replaced the table's link"
[ "$(stat -c %a real.phs)" = 600 ] || fail "setup set changed the table's mode to $(stat -c %a real.phs)"
rm home/MX700.phs && cp good.phs home/MX700.phs

# Layout checks: warnings on import, add and move; export refuses without --force.
"$bin/filmsetter" import lay.WPR top.gbr >/dev/null || fail "fixture: import lay.WPR"
case_ 0 'Boards 1 and 2 overlap'                       -          filmsetter import lay.WPR top.gbr --at 5mm,0.2in
case_ 0 'Excellon drill file'                          -          filmsetter add lay.WPR holes.drl --layer 2 --board 1
case_ 0 'held .*holes.drl; it now holds .*top.gbr'     -          filmsetter add lay.WPR top.gbr --layer 2 --board 1
case_ 0 'outside the plotting area'                    -          filmsetter move lay.WPR --board 2 --to 1000mm,0
cp film.lbm film.lbm.orig
case_ 1 'Nothing was exported: give --force'           film.lbm   filmsetter export lay.WPR -o film.lbm
case_ 1 'The film would be empty'                      film.lbm   filmsetter export job.WPR -o film.lbm --layers 3
case_ 2 'no layer "nolayer"'                           film.lbm   filmsetter export job.WPR -o film.lbm --layers 1,nolayer
case_ 0 'outside the plotting area'                    -          filmsetter export lay.WPR -o forced.lbm --force
"$bin/filmsetter" settings --layer-name 3,Silk >/dev/null || fail "fixture: layer name"
case_ 0 - - filmsetter add job.WPR top.gbr --layer silk --board 1
"$bin/filmsetter" list job.WPR | grep -q '^   Silk (3): ' || fail "--layer silk did not fill slot 3"

# Without --resolution a film is plotted at its own resolution.
"$bin/filmsetter" export job.WPR -o f4064.lbm --dpi 4064 >/dev/null || fail "fixture: export at 4064 dpi"
case_ 0 - - plotdeck plot f4064.lbm --stick b.ljb --intensity 100
grep -q '^Resolution  4064 x 25400 dpi' out || { fail "f4064.lbm not plotted at 4064 dpi"; cat out; }

# What is of its kind is replaced as before.
case_ 0 - - filmsetter export job.WPR -o film.lbm
case_ 0 - - plotdeck plot film.lbm --stick job.ljb --intensity 100
case_ 0 - - plotdeck setup export table.phs

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
