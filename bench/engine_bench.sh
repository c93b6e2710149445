#!/usr/bin/env bash
# The engine beside gerbv on a large real layer: one raster at 2,032 dpi (time and peak memory of
# both), then the same layer at 25,400 dpi drawn in 64 MB bands, which gerbv cannot hold.
#   bench/engine_bench.sh [GERBER]
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-../shared/corpus/gerbv-examples/hellboard/hellboard.group1.gbr}
out=${BENCH_DIR:-/tmp/drumplot-bench}
mkdir -p "$out"
measure() {  # label, command...
  local label=$1
  shift
  /usr/bin/time -f "%e %M" -o "$out/time.txt" "$@" > "$out/output.txt" 2>&1 || { cat "$out/output.txt"; return 1; }
  read -r seconds kb < "$out/time.txt"
  printf '%-28s %7.2f s  peak %8.1f MB\n' "$label" "$seconds" "$(echo "$kb / 1024" | bc -l)"
}
echo "layer: $file ($(stat -c %s "$file") bytes)"
measure "engine, 2032 dpi, PNG" build/bin/gerber_render "$file" --dpi 2032 -o "$out/engine-2032.png"
if command -v gerbv > /dev/null; then
  measure "gerbv, 2032 dpi, PNG" gerbv -x png -D 2032 -o "$out/gerbv-2032.png" "$file"
else
  echo "gerbv not installed (apt-get install gerbv) - no side-by-side figure"
fi
measure "engine, 25400 dpi, 64 MB bands" build/bin/gerber_render "$file" --dpi 25400 --band-mb 64
cat "$out/output.txt"
