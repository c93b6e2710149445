#!/usr/bin/env bash
# Parsing and exit status of every command of plotdeck, plotsim, pixfilm and stripemaker: a usage
# error exits 2, a failure exits 1 with its message on stderr and leaves the target as it was,
# and what needs no plotter succeeds. Also: -o - writes the file's bytes to standard output, the
# orientation lines, and lengths with a unit.
# Usage: commands_test.sh BIN_DIR SOURCE_DIR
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

# Fixtures: the F as Gerber and BMP, a film, a plot job, a pattern job, the lightbar test image.
cp "$src/docs/orientation/F.gbr" F.gbr
"$bin/plotdeck" view F.gbr -o F.bmp >/dev/null || fail "fixture: view"
"$bin/pixfilm" F.bmp film.lbm --dpi 8128 >/dev/null || fail "fixture: pixfilm"
"$bin/plotdeck" plot film.lbm --stick job.ljb --intensity 100 >/dev/null || fail "fixture: plot"
"$bin/plotdeck" align vertical --stick pattern.ljb --intensity 100 100 100 100 >/dev/null || fail "fixture: align"
"$bin/stripemaker" -q || fail "fixture: stripemaker"
printf 'just some notes\n' >notes.txt
for f in notes.txt film.lbm job.ljb F.gbr; do cp "$f" "$f.orig"; done

# case STATUS PATTERN VICTIM PROGRAM ARGS...: the status; a line of stderr (for status 0: of
# stdout) matching the pattern (- for any); the victim (- for none) byte for byte as it was.
case_() {
  local want=$1 pattern=$2 victim=$3
  shift 3
  "$bin/$1" "${@:2}" >out 2>err
  local got=$? stream=err
  [ "$want" = 0 ] && stream=out
  if [ "$got" != "$want" ]; then
    fail "$* exited $got, expected $want"; cat out err
  elif [ "$pattern" != - ] && ! grep -Eq -- "$pattern" "$stream"; then
    fail "$*: '$pattern' not in std$stream"; cat "$stream"
  fi
  if [ "$victim" != - ] && ! cmp -s "$victim" "$victim.orig"; then fail "$*: $victim was changed"; fi
  return 0
}

#     status pattern                                     victim    command line
# plotdeck info
case_ 2 'FILE is required'                               -         plotdeck info
case_ 1 'missing.lbm'                                    -         plotdeck info missing.lbm
case_ 0 'Structure: +sound'                              -         plotdeck info job.ljb
# Texts from files are shown escaped, never obeyed by the terminal.
"$bin/pixfilm" F.bmp notes.lbm --dpi 8128 >/dev/null 2>&1 || fail "fixture: notes film"
"$bin/filmsetter" import n.WPR F.gbr >/dev/null && "$bin/filmsetter" export n.WPR -o esc.lbm --notes "$(printf 'a\033[2Jb')" >/dev/null ||
  fail "fixture: a film with an escape in its notes"
"$bin/plotdeck" info esc.lbm >out 2>&1
grep -qF 'a\x1B[2Jb' out || { fail "plotdeck info did not escape the notes"; cat out; }
grep -q "$(printf '\033')" out && fail "plotdeck info printed an escape character"
# plotdeck preview
case_ 2 '--output is required'                           -         plotdeck preview film.lbm
case_ 2 'is one of the command.s own inputs'                      film.lbm  plotdeck preview film.lbm -o film.lbm
case_ 1 'not valid LBM'                                  notes.txt plotdeck preview notes.txt -o p.png
case_ 0 'file order, its first row at the top'           -         plotdeck preview film.lbm -o p.png
# plotdeck view
case_ 2 'jobs'                                           -         plotdeck view F.gbr -o v.png --jobs -1
case_ 2 'is one of the command.s own inputs'               F.gbr     plotdeck view F.gbr -o F.gbr
case_ 1 'missing.gbr'                                    -         plotdeck view missing.gbr -o v.png
case_ 0 'Y up as Gerber viewers show it, not mirrored'   -         plotdeck view F.gbr -o v.png
# plotdeck plot: the job is written, its orientation said; a mirrored one says so.
case_ 2 'needs --start device\|direct'                   -         plotdeck plot film.lbm
case_ 2 'left-border'                                    -         plotdeck plot film.lbm --stick a.ljb --left-border 3furlong
case_ 1 'not a plot job or pattern job'                  notes.txt plotdeck plot film.lbm --stick notes.txt --intensity 100
case_ 1 "Photoplotter isn't connected"                   -         plotdeck plot film.lbm --start device --intensity 100
case_ 0 'first row is exposed first around the drum.*not mirrored' - plotdeck plot film.lbm --stick a.ljb --intensity 100
case_ 0 'mirrored: each line reversed'                   -         plotdeck plot film.lbm --stick m.ljb --intensity 100 --mirror
case_ 0 'Verified: the job exposes the film exactly'     -         plotdeck plot film.lbm --stick v.ljb --intensity 100
case_ 0 'Verified: the job exposes the film exactly'     -         plotdeck verify job.ljb film.lbm
# One bit of a job line flipped (the last run word before line 40's terminator): exit 1, the
# line named, the picture written; a damaged job cannot be compared (3); a rotation job too.
python3 - job.ljb flipped.ljb <<'PY'
import struct, sys
job = bytearray(open(sys.argv[1], 'rb').read())
head, table = 1048576, 0x40000
start, end = (struct.unpack_from('<I', job, table + 4 * n)[0] for n in (40, 41))
job[head + end - 52 - 2] ^= 0x04
open(sys.argv[2], 'wb').write(job)
PY
case_ 1 'line 40 .band 29, row 234'                      -         plotdeck verify flipped.ljb film.lbm -o where.png
[ -s where.png ] || fail "verify: no picture of the difference"
head -c 1048676 job.ljb >cut.ljb
case_ 3 'Cannot verify cut.ljb'                          -         plotdeck verify cut.ljb film.lbm
case_ 1 'built without Rotation'                          -         plotdeck verify job.ljb film.lbm --rotation
# plotdeck upload, firmware, encoder, status: without a plotter each fails and says why.
case_ 2 'warp not in'                                    -         plotdeck upload job.ljb --start warp
case_ 1 "Photoplotter isn't connected"                   job.ljb   plotdeck upload job.ljb --start direct
case_ 2 'FILE is required'                               -         plotdeck firmware
case_ 1 'Bad firmware file'                              notes.txt plotdeck firmware notes.txt
case_ 2 'does not exist'                                 -         plotdeck encoder missing.err
case_ 1 'Bad encoder correction table'                   notes.txt plotdeck encoder notes.txt
case_ 2 'not expected'                                   -         plotdeck status --frames 3
case_ 1 'not connected'                                  -         plotdeck status
# plotdeck setup
case_ 2 'A subcommand is required'                       -         plotdeck setup
case_ 0 -                                                -         plotdeck setup show
case_ 2 'NAME=VALUE'                                     -         plotdeck setup set
case_ 2 'Unknown field'                                  -         plotdeck setup set no_such_field=1
case_ 1 'outside -2.0000..2.0000'                        -         plotdeck setup set angle-error=9
case_ 1 'Table is damaged'                               -         plotdeck setup import notes.txt
case_ 1 'give --yes'                                     -         plotdeck setup clear
case_ 1 'not a setup table'                              notes.txt plotdeck setup export notes.txt
case_ 0 -                                                -         plotdeck setup export t.phs
case_ 2 'FILE is required'                               -         plotdeck setup import
case_ 2 'excludes'                                       -         plotdeck setup print -o p.pdf --printer lab
# plotdeck grid, lightbar, multilightbar, align
case_ 2 'Could not convert'                              -         plotdeck grid --axis many
case_ 2 'must be 1 to 40 cm'                             -         plotdeck grid --axis 99
DRUMPLOT_HOME=$work/notes.txt case_ 1 - notes.txt         plotdeck grid
case_ 0 'rows along the drum axis'                       -         plotdeck grid --axis 2 --circumference 3
case_ 2 'needs --start device\|direct'                   -         plotdeck lightbar
case_ 1 'not a plot job or pattern job'                  notes.txt plotdeck lightbar --stick notes.txt
case_ 0 'Orientation: the copies of the test image'      -         plotdeck lightbar --stick lb.ljb
case_ 2 'four resolutions'                               -         plotdeck multilightbar --resolutions 2032 --stick mlb.ljb
case_ 1 "Photoplotter isn't connected"                   -         plotdeck multilightbar --start device
case_ 0 'Orientation: the copies of the test image'      -         plotdeck multilightbar --stick mlb.ljb
case_ 2 'unknown pattern'                                -         plotdeck align nosuch --stick al.ljb
case_ 1 'not a plot job or pattern job'                  notes.txt plotdeck align vertical --stick notes.txt
case_ 2 "Every laser.s intensity is 0"                   -         plotdeck align vertical --stick al.ljb
case_ 0 'Orientation: the pattern is drawn line by line' -         plotdeck align vertical --stick al.ljb --intensity 100 100 100 100
# plotsim: the server and render
case_ 1 '--socket is required'                           -         plotsim
case_ 2 'answer-delay'                                   -         plotsim --answer-delay -5
case_ 2 'diameter'                                       -         plotsim render job.ljb -o r.png --diameter 5mm
case_ 2 'is one of the command.s own inputs'                       job.ljb   plotsim render job.ljb -o job.ljb
case_ 1 'no plot job|not a plot job|plot job'            -         plotsim render notes.txt -o r.png
case_ 0 "the drum's first step at the top.*not mirrored" -         plotsim render job.ljb -o r.png --diameter 4.724in
grep -q 'on a 119.99' out || fail "--diameter 4.724in was not taken as 119.99 mm"; 
case_ 0 "the drum's first step at the top"               -         plotsim render pattern.ljb -o r.png
# pixfilm
case_ 2 'OUTPUT is required'                             -         pixfilm F.bmp
case_ 2 'Only one of OUTPUT and --preview'               -         pixfilm F.bmp - --preview -
case_ 1 'not a photoplotter film'                        job.ljb   pixfilm F.bmp job.ljb
case_ 1 'monochrome|BMP|bitmap'                          -         pixfilm notes.txt n.lbm
case_ 0 'stored bottom row first.*mirrored top to bottom' -        pixfilm F.bmp f2.lbm --dpi 8128 --preview f2.png
# stripemaker
case_ 2 'sizes'                                          -         stripemaker --sizes 50,75
case_ 2 'correction'                                     -         stripemaker --correction 3parsecs -o s.bmp
case_ 2 'no length'                                      -         stripemaker --correction 3xmm -o s.bmp
case_ 1 'line width of 0'                                -         stripemaker --correction=-200 -o s.bmp
[ -e s.bmp ] && fail "stripemaker wrote an image it refused"
case_ 0 'as drawn, not mirrored'                         -         stripemaker --correction 0.5mil -o s.bmp

# -o -: standard output carries exactly the file's bytes, the messages go to stderr.
same_bytes() {  # FILE PROGRAM ARGS...: PROGRAM ARGS with -o - gives FILE's bytes
  local file=$1
  shift
  "$bin/$1" "${@:2}" >stdout.bin 2>err || { fail "$* failed"; cat err; return; }
  cmp -s stdout.bin "$file" || fail "$*: standard output differs from $file"
  grep -q . err || fail "$*: no message on stderr"
}
same_bytes p.png  plotdeck preview film.lbm -o -
same_bytes v.png  plotdeck view F.gbr -o -
same_bytes r.png  plotsim render pattern.ljb -o -
same_bytes f2.lbm pixfilm F.bmp - --dpi 8128
same_bytes f2.png pixfilm F.bmp f3.lbm --dpi 8128 --preview -
same_bytes s.bmp  stripemaker --correction 0.5mil -o -
"$bin/plotdeck" -q preview film.lbm -o - >stdout.bin && cmp -s stdout.bin p.png || fail "-q preview -o - differs"
"$bin/plotdeck" preview notes.txt -o - >stdout.bin 2>/dev/null
[ -s stdout.bin ] && fail "a failed preview -o - wrote to standard output"
# A length with a unit is the same as the bare number in the option's unit.
"$bin/stripemaker" -q --sizes 50,75,100,125,150,175,200 -o bare.bmp && "$bin/stripemaker" -q \
  --sizes 0.05mm,75,0.1mm,125,150,175,0.2mm -o units.bmp && cmp -s bare.bmp units.bmp || fail "--sizes with units differ"

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "all passed"
