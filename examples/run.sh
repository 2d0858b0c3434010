#!/bin/sh
# Runs the workflow on the example data of both widths, each in a scratch
# copy, and shows the tables: run.sh BUILD_DIR. Where gnuplot is installed,
# it also draws the width-9 table into BUILD_DIR/zz_abs_enh.png.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for width in 9 10; do
    cp -R "$here/width$width" "$scratch/"
    (cd "$scratch/width$width" && "$build/tally$width" && "$build/enhance$width")
    echo "== width $width: $(cat "$scratch/width$width/N.txt") cases, zz_abs_enh.txt"
    cat "$scratch/width$width/zz_abs_enh.txt"
done
if command -v gnuplot >/dev/null 2>&1; then
    (cd "$scratch/width9" && gnuplot -c "$here/../plot/enhancement.gp" zz_abs_enh.txt)
    cp "$scratch/width9/zz_abs_enh.png" "$build/zz_abs_enh.png"
    echo "== the width 9 table drawn: $build/zz_abs_enh.png"
fi
