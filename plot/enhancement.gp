# Draws an enhancement table: the absorption enhancement against the coating
# fraction, one curve per core radius.
#
#   gnuplot -c enhancement.gp [TABLE [PICTURE]]
#
# TABLE is zz_abs_enh.txt unless given. PICTURE's name ending in .png, .svg
# or .pdf picks the format; without it, a PNG beside the table, with .png in
# place of .txt. The title is the name of the folder that holds the table.
table = ARGC >= 1 ? ARG1 : "zz_abs_enh.txt"
n = strlen(table)
picture = ARGC >= 2 ? ARG2 : \
    (n > 4 && table[n-3:] eq ".txt") ? table[1:n-4] . ".png" : table . ".png"

extension = ""
do for [k = strlen(picture):1:-1] {
    c = picture[k:k]
    if (c eq "/" || c eq "\\") { break }
    if (c eq ".") { extension = picture[k:]; break }
}
if (extension eq ".png" || extension eq ".PNG") {
    terminal = "pngcairo size 900,600 font \",11\""
    dot = 0.8
} else { if (extension eq ".svg" || extension eq ".SVG") {
    terminal = "svg size 900,600 font \"Sans,12\" background rgb \"white\""
    dot = 0.55
} else { if (extension eq ".pdf" || extension eq ".PDF") {
    terminal = "pdfcairo size 6in,4in font \",10\""
    dot = 0.55
} else {
    print picture . ": unknown picture format; the name must end in .png, .svg or .pdf"
    exit status 1
}}}

# The folder that holds the table, by name, "." and ".." followed.
folder = ""
do for [k = n:1:-1] {
    c = table[k:k]
    if (c eq "/" || c eq "\\") { folder = table[1:k]; break }
}
absolute = folder[1:1] eq "/" || folder[1:1] eq "\\" || folder[2:2] eq ":"
path = (absolute ? "" : GPVAL_PWD . "/") . folder . "/"
array part[strlen(path)]
depth = 0
start = 1
do for [k = 1:strlen(path)] {
    c = path[k:k]
    if (c eq "/" || c eq "\\") {
        name = path[start:k-1]
        start = k + 1
        if (name eq "..") {
            depth = depth > 0 ? depth - 1 : 0
        } else { if (name ne "" && name ne ".") {
            depth = depth + 1
            part[depth] = name
        }}
    }
}
study = depth > 0 ? part[depth] : ""

set datafile separator "\t"
drawable(col) = valid(col) && strstrt(strcol(col), "nan") == 0 \
    && strstrt(strcol(col), "inf") == 0

# Every radius of the table, in order, each with how many of its rows have an
# enhancement to draw: a frequency table, its x values written whole.
set table $frequency
set format x "%.17g"
set xrange [-1e300:1e300]
set yrange [-1e300:1e300]
plot table using 1:(drawable(3) ? 1 : 0) skip 1 smooth frequency
unset table
set format x
set xrange [*:*]
set yrange [*:*]
array radius[|$frequency| + 1]
array rows[|$frequency| + 1]
radii = 0
do for [i = 1:|$frequency|] {
    first = word($frequency[i], 1)
    if (strlen(first) > 0 && first[1:1] ne "#") {
        radii = radii + 1
        radius[radii] = real(first)
        rows[radii] = int(real(word($frequency[i], 2)))
    }
}

label(i) = sprintf("%.10g", radius[i])
array drawn[radii + 1]
curves = 0
do for [i = 1:radii] {
    if (rows[i] == 0) {
        print table . ": rcore " . label(i) . \
            ": every enhancement is nan or inf, so it has no curve"
    } else {
        curves = curves + 1
        drawn[curves] = i
    }
}

# Every check comes before the picture is opened: a picture that cannot be
# drawn leaves the one before it as it was.
if (curves == 0) {
    print table . ": no rows with a number to draw"
    exit status 1
}

same(a, b) = abs(a - b) <= 1e-9 * abs(b)

# Each radius's rows, wherever they are in the table, as a curve of its own.
do for [j = 1:curves] {
    eval sprintf("set table $curve%d", j)
    plot table skip 1 using 1:2:3 with table if (same($1, radius[drawn[j]]) && drawable(3))
    unset table
}

# A radius's colour and point type come from its place among all the
# table's radii, so that they stay the same whichever radii have no curve.
set palette defined (0 "#440154", 1 "#3b528b", 2 "#21918c", 3 "#5ec962", 4 "#a0da39")
unset colorbox
shade(i) = radii > 1 ? (i - 1.0) / (radii - 1) : 0
points = "7 5 9 11 13 15 6 4 8 10 12 14 1 2 3"
point(i) = int(word(points, (i - 1) % words(points) + 1))

eval "set terminal " . terminal . " noenhanced"
set output picture
set title study
set xlabel "coating fraction"
set ylabel "absorption enhancement"
set key outside right top vertical Left reverse samplen 2 spacing 1.1 \
    title "core radius"
set grid linetype 1 linecolor rgb "#e4e4e4" linewidth 1
set autoscale noextend
set offsets graph 0.02, graph 0.02, graph 0.04, graph 0.04
plot for [j = 1:curves] sprintf("$curve%d", j) using 2:3 smooth unique \
    with linespoints linewidth 1.5 pointtype point(drawn[j]) pointsize dot \
    linecolor palette frac shade(drawn[j]) title label(drawn[j])
set output
