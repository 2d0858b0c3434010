#!/bin/sh
# Instructions per case of tally9 and enhance9 on the benchmark's workload of
# 100,000 cases, counted by valgrind's callgrind over all threads: a figure
# that the machine's noise does not move, unlike wall time.
#
#   bench/instructions.sh BUILD_DIR [--check]
#
# BUILD_DIR is a build with -DBUILD_BENCHMARKS=ON. With --check, the exit
# status is 1 where a program needs more than its ceiling below. The ceilings
# stand about 10% above the figures last measured; after a change that lowers
# a figure, lower its ceiling to about 10% above the new figure.
set -eu
cases=100000
# The programs pick reals with BMI2's pdep where the processor runs it fast.
# AMD's before Zen 3 (family 23) run it in microcode, and the programs go
# without it there, which takes more instructions: those have ceilings of
# their own.
ceiling_tally9=152
ceiling_enhance9=1040
if ! grep -qw bmi2 /proc/cpuinfo 2>/dev/null ||
    { grep -q AuthenticAMD /proc/cpuinfo && grep -Eq '^cpu family[[:space:]]*: 23$' /proc/cpuinfo; }; then
    ceiling_tally9=164
    ceiling_enhance9=1090
fi

build=$(cd "$1" && pwd)
check=${2:-}
# The figures are those of the AVX2 classifier, which the programs choose
# where the processor has it: valgrind runs no AVX-512, and hides it from them.
if [ "$check" = --check ] && ! grep -qw avx2 /proc/cpuinfo 2>/dev/null; then
    echo "this processor has no AVX2: the ceilings are not checked"
    check=
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/benchmark" --write "$work" $cases
cd "$work"
"$build/tally9"
status=0
for program in tally9 enhance9; do
    total=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/$program" 2>&1 |
        sed -n 's/.*Collected : *//p')
    per_case=$((total / cases))
    eval ceiling=\$ceiling_$program
    echo "$program: $per_case instructions per case (ceiling $ceiling)"
    if [ "$check" = --check ] && [ "$per_case" -gt "$ceiling" ]; then
        echo "$program needs more instructions per case than its ceiling, $ceiling"
        status=1
    fi
done
exit $status
