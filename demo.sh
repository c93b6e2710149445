#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the suite and runs the main job on the bundled
# sample board (examples/sample-board: top and bottom copper and a legend): the composer imports
# the board, adds its layers, panelizes it 2 x 2 and exports the top copper as a film at
# 2,032 dpi; the console checks the film, turns it into a plot job and uploads it to the virtual
# plotter (started and stopped here), which stores the job; the job's exposure is drawn as a
# picture beside the film; the calibration films (test grid, lightbar, an alignment pattern)
# follow the same road. Results are left in build/demo/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build
out=build/demo
rm -rf "$out"
mkdir -p "$out"
# The demo keeps its program directory and settings to itself.
export DRUMPLOT_HOME="$PWD/$out/home" XDG_CONFIG_HOME="$PWD/$out/config"
job="$out/sample.WPR"
board=examples/sample-board
build/bin/filmsetter import "$job" "$board/top.gbr" --layer 1 --at 0.2,0.2
build/bin/filmsetter add "$job" "$board/bottom.gbr" --layer 2 --board 1
build/bin/filmsetter add "$job" "$board/silk.gbr" --layer 3 --board 1
build/bin/filmsetter panelize "$job" --board 1 --repeat 1,1 --distance 0.2,0.2
build/bin/filmsetter list "$job"
build/bin/filmsetter export "$job" -o "$out/sample-top.lbm" --dpi 2032 --layers 1 --notes "sample board, top" \
  --preview "$out/sample-top-thumbnail.png"
build/bin/plotdeck info "$out/sample-top.lbm"
build/bin/plotdeck preview "$out/sample-top.lbm" -o "$out/sample-top-preview.png"

# The virtual plotter on a socket of its own; it is stopped however the demo ends.
socket="$out/plotter.sock"
build/bin/plotsim --socket "$socket" --store "$out/plotter" >"$out/plotter.log" 2>&1 &
plotter=$!
trap 'kill "$plotter" 2>/dev/null || true; wait "$plotter" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q listening "$out/plotter.log" && break
  sleep 0.05
done
export DRUMPLOT_DEVICE="sim:$socket"
build/bin/plotdeck status
build/bin/plotdeck plot "$out/sample-top.lbm" --start device --intensity 150
build/bin/plotdeck info "$DRUMPLOT_HOME/lastplot.ljb"
build/bin/plotdeck verify "$DRUMPLOT_HOME/lastplot.ljb" "$out/sample-top.lbm"   # any job against any film
# The calibration films on the same road: the test grid plotted as a film, a lightbar from the
# stripemaker's test image, and a laser alignment pattern.
build/bin/plotdeck grid --serial demo
build/bin/plotdeck plot "$DRUMPLOT_HOME/grid.lbm" --resolution 4064 --start device --intensity 150
build/bin/stripemaker -o "$DRUMPLOT_HOME/TestBitmap25400.bmp"   # with no option it opens its window
build/bin/plotdeck lightbar --start device
build/bin/plotdeck align horizontal-precision --start device --intensity 150 150 150 150
kill "$plotter"
wait "$plotter" || true
trap - EXIT
cat "$out/plotter.log"
jobs=("$out"/plotter/job-*.ljb)
build/bin/plotsim render "${jobs[0]}" -o "$out/sample-top-exposure.png"
build/bin/plotsim render "${jobs[1]}" -o "$out/grid-exposure.png"
build/bin/plotsim render "${jobs[2]}" -o "$out/lightbar-exposure.png"
build/bin/plotsim render "$out"/plotter/pattern-*.lpj -o "$out/alignment-pattern.png"
echo "Film, plot job, what the plotter received and pictures in $out/"
