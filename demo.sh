#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the suite and runs the main job on the bundled
# sample: the monochrome artwork of examples/ becomes a photoplotter bitmap, which the console
# then describes and checks. The results are left in build/demo/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh build
out=build/demo
mkdir -p "$out"
export DRUMPLOT_HOME="$PWD/$out/home"
build/bin/pixfilm examples/sample-artwork.bmp "$out/sample-artwork.lbm" --preview "$out/sample-artwork-picture.png"
build/bin/plotdeck info "$out/sample-artwork.lbm"
echo "Film and picture in $out/"
