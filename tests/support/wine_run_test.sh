#!/bin/sh
# cmake/wine-run.sh runs a program once more only when Wine's process exit
# died in ld.so's teardown, passes on the program's output as it comes, and
# answers the exit code of the run that counts:
#   wine_run_test.sh <wine-run.sh> <work dir>
# A stand-in for Wine's loader, first on PATH, plays the outcome of each run
# from a list: <exit code>[+teardown] (+teardown: the run's last line on
# stderr is ld.so's teardown failure), or "wait": it prints a line on each
# stream and ends (exit 0) only once the test has seen them (exit 9 if not
# within ten seconds).
set -u
wine_run=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin" "$work/prefix" || exit 1
# The prefix is there, made by this (stand-in) Wine.
echo "wine stand-in" >"$work/prefix/.plexum-ready"
cat >"$work/bin/wine" <<'STANDIN'
#!/bin/sh
[ "$1" = --version ] && { echo "wine stand-in"; exit 0; }
n=$(($(cat "$RUNS" 2>/dev/null || echo 0) + 1))
echo $n >"$RUNS"
outcome=$(echo "$PLAN" | cut -d' ' -f$n)
if [ "$outcome" = wait ]; then
    echo "started on stdout"
    echo "started on stderr" >&2
    i=0
    while [ ! -f "$RELEASE" ]; do
        i=$((i + 1))
        [ "$i" -le 100 ] || exit 9
        sleep 0.1
    done
    exit 0
fi
echo "stdout of run $n"
echo "stderr of run $n" >&2
case $outcome in *+teardown)
    echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion \`ns != LM_ID_BASE || i == nloaded' failed!" >&2
    echo >&2 ;;
esac
exit "${outcome%+teardown}"
STANDIN
chmod +x "$work/bin/wine"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# wine_run [VAR=value...]: the runner with the stand-in; stderr to $work/stderr.
wine_run() {
    rm -f "$work/runs"
    env PATH="$work/bin:$PATH" RUNS="$work/runs" PLEXUM_WINEPREFIX="$work/prefix" "$@" \
        sh "$wine_run" program.exe 2>"$work/stderr"
}
# The lines after the last marker of a run done again (all without one).
after_marker() {
    awk '/^wine-run: ---- / { n = 0; next } { line[++n] = $0 } END { for (i = 1; i <= n; i++) print line[i] }'
}

# plan | exit code | stdout of the run that counts | runs
table='0|0|stdout of run 1|1
3|3|stdout of run 1|1
127+teardown 0|0|stdout of run 2|2
127+teardown 5|5|stdout of run 2|2
127+teardown 127+teardown|127|stdout of run 2|2
127|127|stdout of run 1|1
3+teardown|3|stdout of run 1|1'

# Held (PLEXUM_WINE_HOLD): the caller sees the output of the run that counts
# only.
while IFS='|' read -r plan code stdout runs; do
    got=$(wine_run PLAN="$plan" PLEXUM_WINE_HOLD=1)
    status=$? ran=$(cat "$work/runs")
    if [ "$status" != "$code" ] || [ "$got" != "$stdout" ] || [ "$ran" != "$runs" ]; then
        fail "held, plan '$plan': exit $status (want $code), runs $ran (want $runs), stdout '$got' (want '$stdout')"
    fi
    # Every run's error output reaches the caller except a run done again.
    if ! grep -q "stderr of run $runs" "$work/stderr" ||
       { [ "$runs" = 2 ] && grep -q "stderr of run 1" "$work/stderr"; }; then
        fail "held, plan '$plan': stderr was:"; cat "$work/stderr"
    fi
done <<TABLE
$table
TABLE

# Passed on as it comes (the default): every run's output reaches the
# caller, in order, and a marker line on each stream comes before a run done
# again; what follows the marker is the output of the run that counts.
while IFS='|' read -r plan code stdout runs; do
    got=$(wine_run PLAN="$plan")
    status=$? ran=$(cat "$work/runs")
    counted=$(printf '%s\n' "$got" | after_marker)
    if [ "$status" != "$code" ] || [ "$counted" != "$stdout" ] || [ "$ran" != "$runs" ]; then
        fail "live, plan '$plan': exit $status (want $code), runs $ran (want $runs), stdout '$got' (want '$stdout' last)"
    fi
    markers=$(printf '%s\n' "$got" | grep -c '^wine-run: ---- ')
    err_markers=$(grep -c '^wine-run: ---- ' "$work/stderr")
    if [ "$markers" != $((runs - 1)) ] || [ "$err_markers" != $((runs - 1)) ]; then
        fail "live, plan '$plan': $markers markers on stdout, $err_markers on stderr (want $((runs - 1)))"
    fi
    if [ "$(printf '%s\n' "$got" | grep '^stdout of run' | tr '\n' ' ')" != "$(seq -s ' ' -f 'stdout of run %g' "$runs") " ]; then
        fail "live, plan '$plan': stdout was '$got'"
    fi
    if [ "$(after_marker <"$work/stderr" | grep '^stderr of run')" != "stderr of run $runs" ] ||
       ! grep -q "stderr of run 1" "$work/stderr"; then
        fail "live, plan '$plan': stderr was:"; cat "$work/stderr"
    fi
done <<TABLE
$table
TABLE

# Output arrives while the program still runs: the stand-in ends only once
# the test has seen its line on both streams.
rm -f "$work/runs" "$work/release"
env PATH="$work/bin:$PATH" RUNS="$work/runs" PLEXUM_WINEPREFIX="$work/prefix" PLAN=wait RELEASE="$work/release" \
    sh "$wine_run" program.exe >"$work/live.out" 2>"$work/live.err" &
runner=$!
i=0
until grep -q "started on stdout" "$work/live.out" && grep -q "started on stderr" "$work/live.err"; do
    i=$((i + 1))
    [ "$i" -le 100 ] || break
    sleep 0.1
done
touch "$work/release"
wait "$runner"
status=$?
if [ "$status" != 0 ]; then
    fail "output while running: exit $status; stdout '$(cat "$work/live.out")', stderr '$(cat "$work/live.err")'"
fi

# Asked for Wine's process as it is, the program runs once.
wine_run PLAN="127+teardown 0" PLEXUM_WINE_LIVE=1 >/dev/null
status=$?
if [ "$status" != 127 ] || [ "$(cat "$work/runs")" != 1 ]; then
    fail "Wine's process as it is: exit $status, runs $(cat "$work/runs")"
fi

[ "$failures" = 0 ] && echo "wine-run: all cases pass"
exit "$failures"
