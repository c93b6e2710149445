#!/usr/bin/env bash
# The standing comparison: the engine beside gerbv on the corpus's largest pour layer, as whole
# processes timed in alternating pairs (farm-bench), then the engine's drawing speed with one and
# two workers. Quote the medians.
#   bench/compare_gerbv.sh [GERBER] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-../shared/corpus/gerbv-examples/hellboard/hellboard.group1.gbr}
runs=${2:-5}
out=${BENCH_DIR:-/tmp/drumplot-bench}
mkdir -p "$out"
command -v farm-bench > /dev/null || { echo "farm-bench is needed for paired timings"; exit 1; }
command -v gerbv > /dev/null || { echo "gerbv is needed (apt-get install gerbv)"; exit 1; }
echo "layer: $file ($(stat -c %s "$file") bytes)"
# gerbv draws into one cairo surface of at most 32,767 pixels a side: past that it says
# "Exporting error" and writes nothing (exit 0), so a pair is only quoted when its picture exists.
for dpi in 2032 4064 8128; do
  echo "== whole process to PNG at $dpi dpi: engine (A) against gerbv (B)"
  rm -f "$out/gerbv-$dpi.png"
  farm-bench -n "$runs" --timeout 3000 \
    --vs "gerbv -x png -D $dpi -o $out/gerbv-$dpi.png $file" \
    -- build/bin/gerber_render "$file" --dpi "$dpi" -o "$out/engine-$dpi.png"
  [ -s "$out/gerbv-$dpi.png" ] || echo "(gerbv wrote no picture at $dpi dpi: the pair above does not compare)"
done
echo "== drawing only, 8128 dpi in 64 MB bands"
for jobs in 1 2; do
  build/bin/gerber_render "$file" --dpi 8128 --band-mb 64 --jobs "$jobs"
done
