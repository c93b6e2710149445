#!/usr/bin/env bash
# Peak memory against the memory setting (64 MB) on the two largest loads an operator meets:
#   1. a panel of 10,000 small boards exported at 25,400 dpi;
#   2. a panel of twelve real boards exported at 65,024 dpi (about 814,000 x 856,000 pixels,
#      1.5 GB of film) and plotted at 16,256 dpi;
#   3. a board of five million flashes (a 55 MB Gerber file, written here) exported at
#      4,064 dpi and drawn by plotdeck view.
# Each line gives the time and the peak resident memory of the whole program.
#   bench/memory_bench.sh [GERBER]     (GERBER: the board of the second panel)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$PWD/build/bin
board=${1:-../shared/corpus/kicad-older/chibi_2024-F.Cu.gbr}
[ -f "$board" ] || board=examples/sample-board/top.gbr
board=$(realpath "$board")
out=${BENCH_DIR:-/tmp/drumplot-bench}/memory
rm -rf "$out"
mkdir -p "$out"
cd "$out"
export DRUMPLOT_HOME=$out/home XDG_CONFIG_HOME=$out/config
measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -f "%e %M" -o time.txt "$@" > output.txt 2>&1 || { cat output.txt; return 1; }
  read -r seconds kb < time.txt
  printf '%-58s %7.2f s  peak %7.1f MB\n' "$label" "$seconds" "$(echo "$kb / 1024" | bc -l)"
}
"$bin/filmsetter" -q settings --memory 64

# 1. A 0.04 x 0.03 inch board with a frame, two pads and a track, repeated 100 x 100 times.
cat > tiny.gbr <<'EOF'
%FSLAX24Y24*%
%MOIN*%
%ADD10C,0.0100*%
%ADD11R,0.0200X0.0150*%
D10*
X0Y0D02*
X400Y0D01*
X400Y300D01*
X0Y300D01*
X0Y0D01*
D11*
X100Y100D03*
X300Y200D03*
D10*
X100Y100D02*
X300Y200D01*
M02*
EOF
"$bin/filmsetter" -q import tiny.WPR tiny.gbr --at 5mm,5mm
"$bin/filmsetter" -q panelize tiny.WPR --board 1 --repeat 99,99 --distance 2mm,2mm
measure "export of 10,000 boards at 25,400 dpi" "$bin/filmsetter" export tiny.WPR -o tiny.lbm --dpi 25400
grep -o '[0-9]* x [0-9]* pixels' output.txt
rm -f tiny.lbm

# 2. Twelve copies of a real board at 65,024 dpi, then its plot job at 16,256 dpi.
"$bin/filmsetter" -q import panel.WPR "$board" --at 5mm,5mm
"$bin/filmsetter" -q panelize panel.WPR --board 1 --repeat 2,3 --distance 0.05in,0.05in
measure "export of 12 boards at 65,024 dpi" "$bin/filmsetter" export panel.WPR -o panel.lbm --dpi 65024
grep -o '[0-9]* x [0-9]* pixels' output.txt
measure "plot job of that film at 16,256 dpi" "$bin/plotdeck" plot panel.lbm --resolution 16256 --intensity 150 \
  --stick panel.ljb
rm -f panel.lbm panel.ljb

# Five million flashes of four apertures on a 0.005-inch grid, 11 x 11 inches.
awk 'BEGIN {
  print "%FSLAX24Y24*%"; print "%MOIN*%"
  print "%ADD10C,0.0040*%"; print "%ADD11R,0.0030X0.0040*%"; print "%ADD12O,0.0030X0.0045*%"; print "%ADD13P,0.0045X8*%"
  for (j = 0; j < 2236; j++) {
    printf "D%d*\nY%d*\n", 10 + j % 4, j * 50
    for (i = 0; i < 2236; i++) printf "X%dD03*\n", i * 50
  }
  print "M02*"
}' > flashes.gbr
"$bin/filmsetter" -q import flashes.WPR flashes.gbr --at 5mm,5mm
measure "export of 5,000,000 flashes at 4,064 dpi" "$bin/filmsetter" export flashes.WPR -o flashes.lbm --dpi 4064
measure "plotdeck view of them" "$bin/plotdeck" view flashes.gbr -o flashes.png
rm -f flashes.gbr flashes.lbm flashes.png
