#!/usr/bin/env bash
# The adjustments step on three 6000 x 4000 16-bit TIFFs beside enfuse on the
# same files, and its preview render beside OpenCV's Reinhard tone mapping
# of the same map, in one run: medians of interleaved repetitions, wall and
# processor milliseconds, with the machine's load.
#   bench/hdr/pipeline/compare-adjust.sh [build folder] [repetitions]
# (the peers come from scripts/setup-bench-deps).
set -euo pipefail
build=${1:-build}
reps=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/hdr/bench_hdr_merge" make "$work"
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: > "$work/ours" ; : > "$work/enfuse" ; : > "$work/reinhard"
for ((i = 0; i < reps; i++)); do
  "$build/bench/hdr/bench_hdr_adjust" run "$work" "$work/radiance.hdr" >> "$work/ours"
  pfsin "$work/radiance.hdr" | pfsout "$work/radiance.pfm"
  "$build/bench/hdr/bench_hdr_reinhard" "$work/radiance.pfm" >> "$work/reinhard"
  /usr/bin/time -a -o "$work/enfuse" -f "%e %U %S" enfuse -o "$work/f.tif" "$work"/b1.tif "$work"/b2.tif \
    "$work"/b3.tif > /dev/null 2>&1
done
echo "load: $(uptime)"
col() { awk -v n="$2" '{ print $n }' "$1" | median; }
enfuseWall=$(awk '{ print $1 * 1000 }' "$work/enfuse" | median)
enfuseCpu=$(awk '{ print ($2 + $3) * 1000 }' "$work/enfuse" | median)
# Fields: quick wall cpu first wall cpu second wall cpu preview wall cpu
# thumbnail wall cpu.
quick=$(col "$work/ours" 2); first=$(col "$work/ours" 5); second=$(col "$work/ours" 8)
echo "enfuse: wall ${enfuseWall} ms, cpu ${enfuseCpu} ms"
echo "step 1 quick compose: wall ${quick} ms, cpu $(col "$work/ours" 3) ms"
echo "first pass: wall ${first} ms, cpu $(col "$work/ours" 6) ms"
echo "second pass: wall ${second} ms, cpu $(col "$work/ours" 9) ms"
awk -v q="$quick" -v f="$first" -v s="$second" -v e="$enfuseWall" 'BEGIN {
  printf "Process to the first pass shown: %.3f x enfuse; to the second pass done: %.3f x enfuse\n", (q + f) / e, (q + f + s) / e }'
preview=$(col "$work/ours" 11); reinhard=$(col "$work/reinhard" 2)
echo "preview render: wall ${preview} ms, cpu $(col "$work/ours" 12) ms"
echo "OpenCV Reinhard: wall ${reinhard} ms, cpu $(col "$work/reinhard" 3) ms"
awk -v p="$preview" -v r="$reinhard" 'BEGIN { printf "preview: %.2f x Reinhard\n", p / r }'
echo "preset thumbnail: wall $(col "$work/ours" 14) ms, cpu $(col "$work/ours" 15) ms each"
