#!/usr/bin/env bash
# A batch run of 4 sets of 3 frames (6000 x 4000, 16-bit TIFF, -2/0/+2 EV)
# to JPEG through the batch task, beside enfuse fusing each set's files to a
# JPEG, in interleaved repetitions (medians of wall and CPU time), then the
# batch run's peak memory at 2 and at 8 sets:
#   bench/hdr/pipeline/compare-batch.sh [build folder] [repetitions]
# (enfuse comes from scripts/setup-bench-deps).
set -euo pipefail
build=${1:-build}
reps=${2:-3}
batch="$PWD/$build/bench/hdr/bench_hdr_batch"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/hdr/bench_hdr_merge" make "$work"
for k in 1 2 3 4 5 6 7 8; do
  for i in 1 2 3; do ln "$work/b$i.tif" "$work/s${k}_$i.tif"; done
done
# Prints "wall cpu peak-KB" of one command.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>> "$work/log"
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
ours() { rm -rf "$work/out"; mkdir "$work/out"; measure "$batch" run "$work" "$1" "$work/out"; }
enfuse4() {
  local wall=0 cpu=0 peak=0 w c p
  for k in 1 2 3 4; do
    read -r w c p < <(measure enfuse --compression=92 -o "$work/e$k.jpg" "$work/s${k}_1.tif" "$work/s${k}_2.tif" "$work/s${k}_3.tif")
    wall=$(echo "$wall + $w" | bc); cpu=$(echo "$cpu + $c" | bc); ((p > peak)) && peak=$p
  done
  echo "$wall $cpu $peak"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
: > "$work/ours"; : > "$work/enfuse"
for ((r = 0; r < reps; r++)); do
  ours 4 >> "$work/ours"
  enfuse4 >> "$work/enfuse"
done
for who in ours enfuse; do
  echo "$who, 4 sets: wall $(cut -d' ' -f1 "$work/$who" | median) s, cpu $(cut -d' ' -f2 "$work/$who" | median) s, peak $(cut -d' ' -f3 "$work/$who" | median) KB (runs: $(cut -d' ' -f1 "$work/$who" | tr '\n' ' '))"
done
read -r _ _ two < <(ours 2)
read -r _ _ eight < <(ours 8)
echo "ours peak RSS: 2 sets $two KB, 8 sets $eight KB, ratio $(echo "scale=3; $eight / $two" | bc)"
grep -E "sets:" "$work/log" || true
