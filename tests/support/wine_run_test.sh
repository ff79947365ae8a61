#!/bin/sh
# cmake/wine-run.sh runs a program once more only when Wine's process exit
# died in ld.so's teardown, and passes on one run's output and exit code:
#   wine_run_test.sh <wine-run.sh> <work dir>
# A stand-in for Wine's loader, first on PATH, plays the outcome of each run
# from a list: <exit code>[+teardown] (+teardown: the run's last line on
# stderr is ld.so's teardown failure).
set -u
wine_run=$1 work=$2
rm -rf "$work" && mkdir -p "$work/bin" "$work/prefix" || exit 1
touch "$work/prefix/.plexum-ready"
cat >"$work/bin/wine" <<'EOF'
#!/bin/sh
n=$(($(cat "$RUNS" 2>/dev/null || echo 0) + 1))
echo $n >"$RUNS"
outcome=$(echo "$PLAN" | cut -d' ' -f$n)
echo "stdout of run $n"
echo "stderr of run $n" >&2
case $outcome in *+teardown)
    echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion \`ns != LM_ID_BASE || i == nloaded' failed!" >&2
    echo >&2 ;;
esac
exit "${outcome%+teardown}"
EOF
chmod +x "$work/bin/wine"

failures=0
# plan | exit code | stdout | runs
while IFS='|' read -r plan code stdout runs; do
    rm -f "$work/runs"
    got=$(PATH="$work/bin:$PATH" RUNS="$work/runs" PLAN="$plan" PLEXUM_WINEPREFIX="$work/prefix" \
          sh "$wine_run" program.exe 2>"$work/stderr")
    status=$?
    ran=$(cat "$work/runs")
    if [ "$status" != "$code" ] || [ "$got" != "$stdout" ] || [ "$ran" != "$runs" ]; then
        echo "FAIL plan '$plan': exit $status (want $code), runs $ran (want $runs), stdout '$got' (want '$stdout')"
        failures=$((failures + 1))
    fi
    # Every run's error output reaches the caller except a run done again.
    if ! grep -q "stderr of run $runs" "$work/stderr" ||
       { [ "$runs" = 2 ] && grep -q "stderr of run 1" "$work/stderr"; }; then
        echo "FAIL plan '$plan': stderr was:"; cat "$work/stderr"
        failures=$((failures + 1))
    fi
done <<'EOF'
0|0|stdout of run 1|1
3|3|stdout of run 1|1
127+teardown 0|0|stdout of run 2|2
127+teardown 5|5|stdout of run 2|2
127+teardown 127+teardown|127|stdout of run 2|2
127|127|stdout of run 1|1
3+teardown|3|stdout of run 1|1
EOF

# Asked for live output, the program runs once, as it is.
rm -f "$work/runs"
got=$(PATH="$work/bin:$PATH" RUNS="$work/runs" PLAN="127+teardown 0" PLEXUM_WINEPREFIX="$work/prefix" \
      PLEXUM_WINE_LIVE=1 sh "$wine_run" program.exe 2>/dev/null)
status=$?
if [ "$status" != 127 ] || [ "$(cat "$work/runs")" != 1 ]; then
    echo "FAIL live output: exit $status, runs $(cat "$work/runs")"
    failures=$((failures + 1))
fi

[ "$failures" = 0 ] && echo "wine-run: all cases pass"
exit "$failures"
