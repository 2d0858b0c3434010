# Draws an enhancement table: the absorption enhancement against the coating
# fraction, one line per core radius, into a PNG beside the table.
#
#   gnuplot -c enhancement.gp [zz_abs_enh.txt]
#
# The picture has the table's name with .png in place of .txt.
table = ARGC >= 1 ? ARG1 : "zz_abs_enh.txt"
n = strlen(table)
picture = (n > 4 && table[n-3:] eq ".txt") ? table[1:n-4] . ".png" : table . ".png"

set datafile separator "\t"
set datafile missing "nan"

# The radii that have a number to draw, each once and in order: the x values
# of a frequency table, written whole. A radius whose rows are all nan or
# inf has no curve.
set table $frequency
set format x "%.17g"
set xrange [-1e300:1e300]
set yrange [-1e300:1e300]
plot table using 1:($3 * 0) skip 1 smooth frequency
unset table
set format x
set xrange [*:*]
set yrange [*:*]
array radius[|$frequency|]
radii = 0
do for [i = 1:|$frequency|] {
    first = word($frequency[i], 1)
    if (strlen(first) > 0 && first[1:1] ne "#") {
        radii = radii + 1
        radius[radii] = real(first)
    }
}

# Every check comes before the picture is opened: a picture that cannot be
# drawn leaves the one before it as it was.
if (radii == 0) {
    print table . ": no rows with a number to draw"
    exit status 1
}

same(a, b) = abs(a - b) <= 1e-9 * abs(b)

# Each radius's rows, wherever they are in the table, as a curve of its own.
do for [i = 1:radii] {
    eval sprintf("set table $curve%d", i)
    plot table skip 1 using 1:2:3 with table if (same($1, radius[i]))
    unset table
}

set terminal pngcairo size 900,600 font ",11" noenhanced
set output picture
set title table
set xlabel "fcoat"
set ylabel "Absorption_enhancement"
set key outside right top title "rcore"
set grid
plot for [i = 1:radii] sprintf("$curve%d", i) using 2:3 smooth unique \
    with linespoints pointtype 7 pointsize 0.6 title sprintf("%.10g", radius[i])
set output
