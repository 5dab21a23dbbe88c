#!/usr/bin/env bash
# Time, peak memory and residual shifts of the alignment (each method, with
# auto crop) beside align_image_stack, in one run:
#   bench/hdr/pipeline/compare-align.sh [build folder]
# (align_image_stack comes from scripts/setup-bench-deps).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
tool="$build/bench/hdr/bench_hdr_align"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" make "$work"
measure() {
  local name=$1; shift
  /usr/bin/time -f "TIME $name: %e s, peak %M KB" "$@" > "$work/$name.out" 2> "$work/$name.log" || true
  grep -E "^TIME|^method" "$work/$name.log"
}
(cd "$work" && measure edges "$tool" run "$work" 0)
(cd "$work" && measure features "$tool" run "$work" 1)
(cd "$work" && measure align_image_stack align_image_stack -a al_ b0.tif b1.tif b2.tif)
echo "residuals, edges:"; "$tool" residual "$work" 0
echo "residuals, features:"; "$tool" residual "$work" 1
echo "residuals, align_image_stack:"; "$tool" residual-files "$work/al_0000.tif" "$work/al_0001.tif" "$work/al_0002.tif"
