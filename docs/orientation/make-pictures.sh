#!/usr/bin/env bash
# Makes the orientation pictures of the README from F.gbr with the programs in BIN_DIR (default
# build/bin): the film's preview as exported with and without --mirror, what the plot job of the
# unmirrored film exposes on the drum, and the preview of the film pixfilm makes of the F as a
# BMP.  Usage: docs/orientation/make-pictures.sh [BIN_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../../build/bin}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRUMPLOT_HOME=$work/home XDG_CONFIG_HOME=$work/config
cd "$work"
cp "$here/F.gbr" .
"$bin/filmsetter" -q settings --unit mm
"$bin/filmsetter" -q import f.WPR F.gbr --layer 1 --at 5,5
"$bin/filmsetter" -q export f.WPR -o film.lbm --dpi 2032
"$bin/filmsetter" -q export f.WPR -o mirrored.lbm --dpi 2032 --mirror
"$bin/plotdeck" -q preview film.lbm -o "$here/film-preview.png"
"$bin/plotdeck" -q preview mirrored.lbm -o "$here/film-preview-mirror.png"
"$bin/plotdeck" -q plot film.lbm --resolution 2032 --intensity 150 --stick "$work/f.ljb"
"$bin/plotsim" -q render f.ljb -o "$here/plot-job-render.png" --scale 5
# The same F as a BMP (stored bottom row first) through pixfilm.
"$bin/plotdeck" -q view F.gbr -o F.bmp
"$bin/pixfilm" -q F.bmp bmp.lbm --dpi 8192
"$bin/plotdeck" -q preview bmp.lbm -o "$here/bmp-film-preview.png"
