#!/usr/bin/env bash
# Time and peak memory of the merge beside luminance-hdr-cli and enfuse, in
# one run: bench/hdr/pipeline/compare-merge.sh [build folder]
# (the peers come from scripts/setup-bench-deps).
set -euo pipefail
build=${1:-build}
tool="$build/bench/hdr/bench_hdr_merge"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" make "$work"
measure() {
  local name=$1; shift
  /usr/bin/time -f "TIME $name: %e s, peak %M KB" "$@" > /dev/null 2> "$work/$name.log" || true
  grep -E "^TIME|threads, depth" "$work/$name.log"
}
(cd "$work" && measure ours "$OLDPWD/$tool" run "$work" "$work/ours.jpg")
(cd "$work" && measure ours-1-thread "$OLDPWD/$tool" run "$work" "$work/ours1.jpg" 1)
(cd "$work" && measure luminance luminance-hdr-cli -e -2,0,2 --hdrResponseCurve srgb -o "$work/l.jpg" -q 92 b1.tif b2.tif b3.tif)
(cd "$work" && measure enfuse enfuse -o "$work/f.tif" b1.tif b2.tif b3.tif)
