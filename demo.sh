#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the suite and runs the main job on the bundled
# sample board (examples/sample-board: top and bottom copper and a legend): the composer imports
# the board, adds its layers, panelizes it 2 x 2 and exports the top copper as a film at
# 2,032 dpi; the console then checks the film. Results are left in build/demo/.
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
echo "Film and pictures in $out/"
