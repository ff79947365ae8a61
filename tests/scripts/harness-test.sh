#!/bin/sh
# The harness's own test: each case runs through run-script.sh with the
# harness, as every script test does. A case named pass-* must pass; every
# other case plants a fault and must fail, printing the line its "expect:"
# comment names, so that it fails for its own reason (not a parse error).
#   harness-test.sh <wine-run.sh> <run-script.sh> <harness> <work dir> <case>...
set -u
wine_run=$1 runner=$2 harness=$3 work=$4
shift 4
# A sound case and a planted fault at least, or the test proves nothing.
names=$(for case in "$@"; do basename "$case"; done)
printf '%s\n' "$names" | grep -q '^pass-' && printf '%s\n' "$names" | grep -qv '^pass-' ||
    { echo "harness-test: no sound case and planted fault among: $names"; exit 1; }
status=0
for case in "$@"; do
    name=$(basename "$case")
    out=$(sh "$runner" "$wine_run" "$harness" "$case" "$work" 2>&1)
    passed=$?
    case $name in
    pass-*)
        if [ "$passed" -eq 0 ]; then
            echo "harness-test: $name passed, as it should"
        else
            printf '%s\n' "$out"
            echo "harness-test: $name should pass but failed"
            status=1
        fi ;;
    *)
        expected=$(sed -n 's,^\(//\|'"'"'\) expect: ,,p' "$case")
        if [ -z "$expected" ]; then
            echo "harness-test: $name names no expected failure"
            status=1
        elif [ "$passed" -eq 0 ]; then
            printf '%s\n' "$out"
            echo "harness-test: $name passed, yet it plants a fault"
            status=1
        elif ! printf '%s\n' "$out" | grep -qxF "$expected"; then
            printf '%s\n' "$out"
            echo "harness-test: $name failed, but without the line: $expected"
            status=1
        else
            echo "harness-test: $name failed with: $expected"
        fi ;;
    esac
done
exit $status
