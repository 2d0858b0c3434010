#!/bin/sh
# Runs the workflow on the example data of both widths: run.sh BUILD_DIR.
# Each width runs in a copy of its data, BUILD_DIR/example-width9 and
# BUILD_DIR/example-width10 (made anew each time), which keeps the tables;
# the first rows of each are shown. Where gnuplot is installed, it also
# draws the width-9 table into BUILD_DIR/zz_abs_enh.png.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
shown=5
for width in 9 10; do
    study="$build/example-width$width"
    rm -rf "$study"
    cp -R "$here/width$width" "$study"
    (cd "$study" && "$build/tally$width" && "$build/enhance$width")
    rows=$(($(wc -l <"$study/zz_abs_enh.txt") - 1))
    echo "== width $width: $(cat "$study/N.txt") cases; N.txt and zz_abs_enh.txt are in $study"
    head -n $((shown + 1)) "$study/zz_abs_enh.txt"
    [ "$rows" -le "$shown" ] || echo "... ($rows rows)"
done
if command -v gnuplot >/dev/null 2>&1; then
    gnuplot -c "$here/../plot/enhancement.gp" "$build/example-width9/zz_abs_enh.txt" "$build/zz_abs_enh.png"
    echo "== the width 9 table drawn: $build/zz_abs_enh.png"
fi
