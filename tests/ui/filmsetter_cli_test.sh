#!/usr/bin/env bash
# filmsetter's command line, command by command: a line it cannot take exits 2, a command that
# fails exits 1 with its reason on stderr and leaves the job (or settings) as they were, and a
# good line exits 0. Then lengths with units, and -o - (the data alone on standard output).
# Usage: filmsetter_cli_test.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config
unset DISPLAY WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1
fs="$bin/filmsetter"
ini=$work/config/drumplot/derevov.ini

# Fixtures: the "F" artwork (small, asymmetric) as a one-board job, a drill file, an aperture
# list and a mark in the mark table.
cp "$src/docs/orientation/F.gbr" F.gbr
"$fs" -q settings --unit mm --mark 1,M1,F.gbr || fail "fixture: settings"
"$fs" -q import job.WPR F.gbr --at 5,5 || fail "fixture: import"
printf 'M48\nINCH\nT1C0.04\n%%\nT1\nX1000Y1000\nX7000Y1000\nM30\n' >f.drl
printf 'D10 round 10\n' >list.txt
printf 'just some notes\n' >notes.txt

# case STATUS PATTERN VICTIM ARGS...: filmsetter's status, a line of stderr matching the pattern
# (- for any), and the victim (- for none) byte for byte as it was before.
case_() {
  local want=$1 pattern=$2 victim=$3
  shift 3
  [ "$victim" != - ] && cp "$victim" "$work/victim.orig"
  "$fs" "$@" >out 2>err
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "filmsetter $* exited $got, expected $want"; cat out err
  elif [ "$pattern" != - ] && ! grep -Eq -- "$pattern" err; then
    fail "filmsetter $*: '$pattern' not in stderr"; cat err
  fi
  if [ "$victim" != - ] && ! cmp -s "$victim" "$work/victim.orig"; then fail "filmsetter $*: $victim was changed"; fi
  return 0
}

#     status pattern                              victim   command line
case_ 2 'GERBER is required'                      -        import new.WPR
case_ 1 'not a job file'                          notes.txt import notes.txt F.gbr
case_ 2 'no layer "nolayer"'                      -        import new.WPR F.gbr --layer nolayer
case_ 1 '--format: the digits'                    -        import new.WPR F.gbr --format 7:3
[ -e new.WPR ] && fail "a refused import left new.WPR"
case_ 0 -                                         -        import new.WPR F.gbr --at 0.2in,5mm

# A whole board: a folder of KiCad-named files, one nothing tells, a drill file; the slot map
# moves bottom copper to slot 2; a job file that reaches out of its folder places nothing.
mkdir -p board && cp F.gbr board/b-F_Cu.gbr && cp F.gbr board/b-B_Cu.gbr && cp F.gbr board/notes.gbr && cp f.drl board/b.drl
printf '{"FilesAttributes": [{"Path": "../F.gbr", "FileFunction": "Copper,L1,Top"}]}' >board/out.gbrjob
case_ 1 'not in the job file.s folder'            job.WPR  import-board job.WPR board/out.gbrjob
case_ 1 'There is no folder or Gerber job file'   job.WPR  import-board job.WPR nothere
case_ 1 '--slot needs N,LAYER'                    "$ini"   settings --slot 2,Middle
case_ 0 -                                         -        settings --slot "2,Bottom copper"
case_ 0 -                                         -        import-board board.WPR board --at 10mm,20mm
grep -Eq '^  b-B_Cu.gbr +2  Bottom copper +file name' out || { fail "import-board: b-B_Cu.gbr not in slot 2"; cat out; }
grep -Eq '^  notes.gbr +-  \? +neither its attributes nor its name' out || { fail "import-board: notes.gbr placed"; cat out; }
grep -q 'Excellon drill file beside it: .*b.drl' out || { fail "import-board: drill file not offered"; cat out; }
"$fs" list board.WPR >out && grep -q '^   Bottom copper (2): ' out || { fail "import-board: slot 2 not named"; cat out; }
case_ 0 -                                         -        settings --slot "6,Bottom copper" --slot "2,Inner copper 1"

# The check before the export: a clean job (a board and a mark) at 8,128 dpi, then a 1-mil
# legend line at 1,016 dpi named by its D-code, and the same as JSON.
case_ 0 -                                         -        import clean.WPR F.gbr --at 5mm,5mm
case_ 0 -                                         -        mark clean.WPR M1 --at 60mm,5mm
case_ 0 -                                         -        check clean.WPR --dpi 8128
grep -q '^Clean: nothing found' out || { fail "check: clean job not clean"; cat out; }
grep -q '^Film: .* plotted at 8128 Dpi in about' out || { fail "check: no film size and time"; cat out; }
printf '%%FSLAX24Y24*%%%%MOIN*%%%%ADD12C,0.001*%%D12*X1000Y1000D02*X9000Y1000D01*M02*' >silk.gbr
case_ 0 -                                         -        add clean.WPR silk.gbr --layer 11
case_ 2 'dpi is required'                         -        check clean.WPR
case_ 3 'There is no job file'                    -        check missing.WPR --dpi 1016
case_ 1 -                                         -        check clean.WPR --dpi 1016 --layers 1,11
grep -q '^warning: board 1, Lay_11 (11): D12 (Round 1.00 mil' out || { fail "check: the 1-mil line not named"; cat out; }
case_ 1 -                                         -        check clean.WPR --dpi 1016 --layers 1,11 --json
python3 -c 'import json,sys; r=json.load(open("out")); assert not r["clean"] and r["warnings"][0]["slot"] == 11, r' ||
  fail "check --json: not the report"

case_ 2 'layer is required'                       job.WPR  add job.WPR F.gbr
case_ 1 'There is no board 7'                     job.WPR  add job.WPR F.gbr --layer 2 --board 7
case_ 0 -                                         -        add new.WPR F.gbr --layer 2

case_ 2 'JOB is required'                         -        list
case_ 1 'There is no job file'                    -        list missing.WPR
case_ 0 -                                         -        list job.WPR
grep -q '^board 1: at 5.000, 5.000' out || { fail "list: board 1 not at 5,5"; cat out; }

case_ 2 'to is required'                          job.WPR  move job.WPR --board 1
case_ 1 '--to needs two numbers'                  job.WPR  move job.WPR --board 1 --to 5
case_ 1 'There is no board 2'                     job.WPR  move job.WPR --board 2 --to 1,1
case_ 0 -                                         -        move new.WPR --board 1 --to 0.5in,20mm

case_ 2 'repeat is required'                      job.WPR  panelize job.WPR --board 1
case_ 1 'repeat counts must be from 0 to 100'     job.WPR  panelize job.WPR --board 1 --repeat 101,0
case_ 1 'whole numbers'                           job.WPR  panelize job.WPR --board 1 --repeat 1.5,0
case_ 0 '-'                                       -        panelize new.WPR --board 1 --repeat 1,0 --distance 0.1in,0

for verb in lock unlock; do
  case_ 2 'excludes'                              job.WPR  $verb job.WPR --board 1 --all
  case_ 1 'give --board K or --all'               job.WPR  $verb job.WPR
  case_ 0 -                                       -        $verb new.WPR --all
done

case_ 2 'by is required'                          job.WPR  shift job.WPR
case_ 1 '--by needs two numbers'                  job.WPR  shift job.WPR --by x,1
case_ 0 -                                         -        shift new.WPR --by 1mm,0

case_ 2 'NAME is required'                        job.WPR  mark job.WPR
case_ 1 'There is no mark "M9"'                   job.WPR  mark job.WPR M9
case_ 0 -                                         -        mark new.WPR M1 --at 40mm,40mm

case_ 2 'board is required'                       job.WPR  delete job.WPR
case_ 1 'There is no board 3'                     job.WPR  delete job.WPR --board 3
case_ 0 -                                         -        delete new.WPR --board 2

case_ 2 'memory.*768'                             "$ini"   settings --memory 5000
case_ 2 'unit.*(mm|inch)'                         "$ini"   settings --unit furlong
# A refused value changes nothing, not even the values before it on the line.
case_ 1 '--area: the circumference must be 100-650 mm' "$ini" settings --memory 100 --area 50,200
case_ 1 '--tech: each length must be from 0 to 999.999 mm' "$ini" settings --area 300,300 --tech 1,2,3,4,1000
case_ 1 '--tech needs DISTANCE'                   "$ini"   settings --tech 1,2,3
case_ 0 -                                         -        settings

case_ 2 'dpi'                                     -        export job.WPR -o film.lbm --dpi 5
case_ 2 'Only one of -o and --preview'            -        export job.WPR -o - --preview -
case_ 1 'notes.txt is not a photoplotter film'    notes.txt export job.WPR -o notes.txt
case_ 1 'There is no job file'                    -        export missing.WPR -o film.lbm
[ -e film.lbm ] && fail "a failed export left film.lbm"
case_ 0 -                                         -        export job.WPR -o film.lbm
grep -q 'as designed, not mirrored' out || fail "export did not say how the film shows the artwork"

case_ 2 'INPUT is required'                       -        drill job.WPR
case_ 2 '--format: the digits'                    -        drill job.WPR f.drl -o panel.drl --format 0:4
case_ 1 -                                         -        drill job.WPR missing.drl -o panel.drl
[ -e panel.drl ] && fail "a failed drill panelization left panel.drl"
case_ 0 -                                         -        drill job.WPR f.drl -o panel.drl --offset 1mm,0.04in --format 2:4 --units inch
grep -q 'holes' out || { fail "drill said nothing of its holes"; cat out; }

case_ 2 'layer.*18'                               job.WPR  apertures job.WPR --layer 19
case_ 2 '--set needs D<code>'                     job.WPR  apertures job.WPR --set round
case_ 1 'There is no board 4'                     job.WPR  apertures job.WPR --board 4
case_ 0 -                                         -        apertures job.WPR

case_ 2 'type is required'                        job.WPR  import-apertures job.WPR list.txt --layer 1
case_ 1 'There is no board 5'                     job.WPR  import-apertures job.WPR list.txt --type list --layer 1 --board 5
case_ 0 -                                         -        import-apertures new.WPR list.txt --type list --layer 1

case_ 2 'size needs WIDTHxHEIGHT'                 -        preview job.WPR -o p.png --size 3x3
case_ 1 'There is no job file'                    -        preview missing.WPR -o p.png
[ -e p.png ] && fail "a failed preview left p.png"
case_ 0 -                                         -        preview job.WPR -o p.png
grep -q 'It shows the artwork as designed' out || { fail "preview did not say how it shows the artwork"; cat out; }

case_ 2 'excludes'                                -        print job.WPR --printer x -o page.pdf
case_ 1 'There is no job file'                    -        print missing.WPR -o page.pdf
case_ 0 -                                         -        print job.WPR -o page.pdf
grep -q 'The page shows the artwork as designed' out || { fail "print did not say how the page shows the artwork"; cat out; }

case_ 2 'jobs'                                    -        clip job.WPR --jobs 999
case_ 1 'There is no job file'                    -        clip missing.WPR
case_ 0 -                                         -        clip job.WPR

# Lengths with units: --widen, --widen-horizontal and --holes in mils unless told; one length
# given three ways gives the same film.
"$fs" -q export job.WPR -o w-mil.lbm --widen 2 --holes 20 || fail "export --widen 2 --holes 20"
"$fs" -q export job.WPR -o w-mm.lbm --widen 0.0508mm --holes 0.508mm || fail "export in mm"
"$fs" -q export job.WPR -o w-in.lbm --widen 0.002in --holes 0.02in || fail "export in inch"
cmp -s w-mil.lbm w-mm.lbm && cmp -s w-mil.lbm w-in.lbm || fail "--widen/--holes with units differ from mils"
cmp -s w-mil.lbm film.lbm && fail "--widen 2 --holes 20 changed nothing"
"$fs" -q export job.WPR -o h-mil.lbm --widen-horizontal 3 && "$fs" -q export job.WPR -o h-mm.lbm --widen-horizontal 0.0762mm &&
  cmp -s h-mil.lbm h-mm.lbm || fail "--widen-horizontal with mm differs from mils"
case_ 2 '--widen: must be from -999.99999 to 999.99999 mil' - export job.WPR -o x.lbm --widen 1in
case_ 2 '--holes: needs a length'                 -        export job.WPR -o x.lbm --holes 5furlong
# --tech and --area in the display unit (mm here) or with their unit.
"$fs" -q settings --tech 0.25in,1mm,0,0,40mil --area 10in,300 || fail "settings with units"
"$fs" settings | grep -q 'distance 6.35, left 1, right 0, top 0, bottom 1.016' || fail "--tech with units"
"$fs" settings | grep -q 'Plotting area (254.00mm x 300.00mm)' || fail "--area with units"

# -o -: the same bytes as a named file, and nothing else on standard output.
"$fs" export job.WPR -o - >stdout.lbm 2>err || fail "export -o -"
"$fs" -q export job.WPR -o named.lbm || fail "export -o named.lbm"
cmp -s stdout.lbm named.lbm || fail "export -o - gave other bytes than -o named.lbm"
grep -q 'Exported standard output' err || fail "export -o - did not report on stderr"
"$fs" export job.WPR -o again.lbm --preview - >thumb.png 2>/dev/null || fail "export --preview -"
"$fs" -q export job.WPR -o again.lbm --preview thumb-named.png && cmp -s thumb.png thumb-named.png ||
  fail "export --preview - differs from a named preview"
"$fs" preview job.WPR -o - >p-stdout.png 2>/dev/null && cmp -s p-stdout.png p.png || fail "preview -o - differs from -o p.png"
"$fs" drill job.WPR f.drl -o - --format 2:4 --units inch --offset 1mm,0.04in >stdout.drl 2>/dev/null &&
  cmp -s stdout.drl panel.drl || fail "drill -o - differs from -o panel.drl"
[ -e ./- ] && fail "a file named - was written"

# Commands on one job take turns: two moves at once both land, every time.
"$fs" -q import pair.WPR F.gbr && "$fs" -q import pair.WPR F.gbr --at 100mm,0 || fail "fixture: pair.WPR"
for i in $(seq 20); do
  "$fs" -q move pair.WPR --board 1 --to "${i}mm,1mm" &
  "$fs" -q move pair.WPR --board 2 --to "${i}mm,50mm" &
  wait
  "$fs" list pair.WPR >pair.txt
  grep -q "^board 1.*: at ${i}\.000, 1\.000 " pair.txt && grep -q "^board 2.*: at ${i}\.000, 50\.000 " pair.txt ||
    { fail "two moves at once (round $i): one was lost"; cat pair.txt; break; }
done

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
