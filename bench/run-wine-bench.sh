#!/bin/sh
# The benchmark table in the release DLL under Wine (the build tree's own
# prefix), then the peak-memory run, then appending from VBScript with the
# module registered for the script host (and unregistered afterwards).
# PLEXUM_BENCH_64, when set, names the 64-bit build of the table program,
# run next to the first table against Plexum64.dll.
#   run-wine-bench.sh <build dir> [table options]
set -eu
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
run="sh $here/../cmake/wine-run.sh"
cd "$build"
$run bench/plexum_wine_bench.exe "$@"
echo
if [ -n "${PLEXUM_BENCH_64:-}" ]; then
    $run "$PLEXUM_BENCH_64" "$@"
    echo
fi
$run bench/plexum_wine_bench.exe --peak
echo
echo "VBScript (cscript, 32-bit) through IDispatch; ratio = append / element write"
$run regsvr32 /s server/Plexum32.dll
# The script host takes a leading / for an option: the script goes by its
# Windows path (the file system root is drive Z:).
script="Z:$(printf '%s' "$here/append.vbs" | tr / '\\\\')"
status=0
for n in 10000 160000; do
    # The script host prints nothing when a script dies: a missing line is a failure.
    out=$($run cscript //nologo "$script" $n 30 | tr -d '\r')
    if [ -z "$out" ]; then echo "append.vbs $n did not finish"; status=1; fi
    printf '%s\n' "$out"
done
echo
echo "VBScript (cscript, 32-bit): a native array into a Plexum and back in two calls"
script="Z:$(printf '%s' "$here/whole_array.vbs" | tr / '\\\\')"
out=$($run cscript //nologo "$script" 1000 100 | tr -d '\r')
if [ -z "$out" ]; then echo "whole_array.vbs did not finish"; status=1; fi
printf '%s\n' "$out"
echo
echo "VBScript (cscript, 32-bit): the whole array out through the late-bound door"
script="Z:$(printf '%s' "$here/late_bound.vbs" | tr / '\\\\')"
out=$($run cscript //nologo "$script" 1000 1000 10 | tr -d '\r')
if [ -z "$out" ]; then echo "late_bound.vbs did not finish"; status=1; fi
printf '%s\n' "$out"
echo
echo "VBScript (cscript, 32-bit): Sort of 200,000 numbers against a script quicksort of 20,000"
script="Z:$(printf '%s' "$here/sort.vbs" | tr / '\\\\')"
out=$($run cscript //nologo "$script" 200000 20000 5 | tr -d '\r')
if [ -z "$out" ]; then echo "sort.vbs did not finish"; status=1; fi
printf '%s\n' "$out"
$run regsvr32 /s /u server/Plexum32.dll
exit $status
