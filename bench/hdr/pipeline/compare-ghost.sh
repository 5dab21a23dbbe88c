#!/usr/bin/env bash
# Time and peak memory of the automatic ghost detection beside hugin's
# deghosting_mask on the same 16-bit frames (3, 5 and 9 frames of 6000 × 4000
# with a moving disc), interleaved runs, medians:
#   bench/hdr/pipeline/compare-ghost.sh [build folder] [repetitions] [frame counts]
# (deghosting_mask comes from scripts/setup-bench-deps, package hugin-tools).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
reps=${2:-3}
counts=${3:-"3 5 9"}
tool="$build/bench/hdr/bench_hdr_ghost"
anchor=$(command -v deghosting_mask || true)
if [ -z "$anchor" ]; then
  echo "anchor missing: deghosting_mask (hugin-tools) is not installed; run scripts/setup-bench-deps" >&2
  exit 3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
for frames in $counts; do
  dir="$work/$frames"
  mkdir -p "$dir"
  "$tool" make "$dir" "$frames"
  files=()
  for ((k = 0; k < frames; ++k)); do files+=("$dir/g$k.tif"); done
  : > "$dir/ours.t"; : > "$dir/anchor.t"
  for ((r = 0; r < reps; ++r)); do
    /usr/bin/time -f "%e %U %S %M" -o "$dir/t" "$tool" run "$dir" "$frames" 2> "$dir/ours.log"
    cat "$dir/t" >> "$dir/ours.t"
    (cd "$dir" && /usr/bin/time -f "%e %U %S %M" -o "$dir/t" "$anchor" -o "$dir/m_" "${files[@]}" > /dev/null 2>&1)
    cat "$dir/t" >> "$dir/anchor.t"
  done
  for who in ours anchor; do
    wall=$(awk '{print $1}' "$dir/$who.t" | median)
    cpu=$(awk '{print $2 + $3}' "$dir/$who.t" | median)
    rss=$(awk '{print $4}' "$dir/$who.t" | median)
    echo "$frames frames, $who: wall $wall s, cpu $cpu s, peak ${rss} KB"
    eval "${who}_wall=$wall"
  done
  grep -h "frames" "$dir/ours.log"
  awk -v a="$ours_wall" -v b="$anchor_wall" -v f="$frames" 'BEGIN {printf "%d frames: ours / deghosting_mask wall = %.3f\n", f, a / b}'
done
