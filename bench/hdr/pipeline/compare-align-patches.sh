#!/usr/bin/env bash
# Per-patch residual shifts of the alignment by features beside
# align_image_stack, on the same generated brackets (two frames, 0 and
# -2 EV; the second moved), at two sizes, for whole-pixel, sub-pixel and
# turned motions. Each table is a 5 x 5 tiling of the frame, corners
# included, in pixels:
#   bench/hdr/pipeline/compare-align-patches.sh [build folder]
# (align_image_stack comes from scripts/setup-bench-deps).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tool="$build/bench/hdr/bench_hdr_align"
command -v align_image_stack > /dev/null || { echo "align_image_stack is missing (scripts/setup-bench-deps)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in "800 600" "1800 1200"; do
  for motion in "12 -7 0" "3.4 -2.7 0" "0 0 0.3" "2.5 -1.5 -0.3"; do
    echo "== ${size/ /x}, motion (dx dy degrees) $motion"
    "$tool" patch-make "$work" $size $motion
    echo "-- features:"
    "$tool" patches "$work" $size $motion
    echo "-- align_image_stack:"
    (cd "$work" && align_image_stack -a al_ p0.tif p1.tif > /dev/null 2>&1)
    "$tool" patch-files $size $motion "$work/al_0000.tif" "$work/al_0001.tif"
    rm -f "$work"/al_*.tif
  done
done
