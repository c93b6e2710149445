#!/usr/bin/env bash
# Converts a large BMP with pixfilm and reports MB/s and peak memory, beside the time a plain
# read of the same file takes.
#   bench/pixfilm_bench.sh [WIDTH HEIGHT]      (default 40000 x 40000 pixels, 200 MB)
set -euo pipefail
cd "$(dirname "$0")/.."
width=${1:-40000}
height=${2:-40000}
dir=${BENCH_DIR:-/tmp/drumplot-bench}
mkdir -p "$dir"
bmp="$dir/big-${width}x${height}.bmp"
[ -f "$bmp" ] || build/bin/make_bmp "$bmp" "$width" "$height" 2032
size=$(stat -c %s "$bmp")
mb=$(echo "$size / 1000000" | bc -l)
cat "$bmp" > /dev/null  # warm the page cache for both runs

start=$(date +%s.%N)
cat "$bmp" > /dev/null
read_s=$(echo "$(date +%s.%N) - $start" | bc -l)

/usr/bin/time -f "%e %M" -o "$dir/time.txt" build/bin/pixfilm --quiet "$bmp" "$dir/big.lbm" > /dev/null
read -r conv_s peak_kb < "$dir/time.txt"

printf 'input            %s (%.0f MB, %s x %s pixels)\n' "$bmp" "$mb" "$width" "$height"
printf 'plain read       %6.2f s  %8.0f MB/s\n' "$read_s" "$(echo "$mb / $read_s" | bc -l)"
printf 'pixfilm          %6.2f s  %8.0f MB/s  peak memory %.1f MB\n' "$conv_s" "$(echo "$mb / $conv_s" | bc -l)" "$(echo "$peak_kb / 1024" | bc -l)"
printf 'output           %s (%s bytes)\n' "$dir/big.lbm" "$(stat -c %s "$dir/big.lbm")"
