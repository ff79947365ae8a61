#!/bin/sh
# Runs every example of the member reference in README.md with the script host
# of PLEXUM_BITS, against the registered module of that bitness. The examples
# are the lines of the ```vbscript and ```js blocks from "## Member reference"
# to the next "## " heading; each has the form
#     <statements>   ' <what they print>      (VBScript)
#     <statements>   // <what they print>     (JScript)
# and runs in a procedure of its own, on a new object t, with WScript.Echo
# turned into a call that records what it would print. Each script plans one
# check per example, of its output: an example whose check did not run fails.
#   manual-examples.sh <wine-run.sh> <README.md> <harness.vbs> <harness.js>
#                      <run-script.sh> <work dir>
set -u
wine_run=$1 readme=$2 harness=$3 harness_js=$4 run_script=$5 work=$6
fail() { echo "manual-examples: $*" >&2; exit 1; }
mkdir -p "$work"
script=$work/reference.vbs
# examples <language>: the lines of that language's blocks.
examples() {
    awk -v fence="\`\`\`$1" '
        /^## / { inside = ($0 ~ /^## Member reference/) }
        inside && $0 == fence { block = 1; next }
        block && /^```$/ { block = 0; next }
        block { print }
    ' "$readme" | tr -d '\r'
}
examples vbscript >"$work/examples.txt"
examples js >"$work/examples-js.txt"
count=$(grep -c . "$work/examples.txt")
# Every member of the interface is shown at least once.
for member in Count LowerBound UpperBound Value DataSource AboutBox Clear Set Get ReDim Insert Delete \
              InsertDim DeleteDim AutoReDim ToArray FromArray "For Each" \
              Sort Find Search Reverse Transpose Slice InsertRange DeleteRange; do
    grep -q "$member" "$work/examples.txt" || fail "no example uses $member"
done
# As many as the manual shows: an example lost from a block fails here.
[ "$count" -ge 62 ] || fail "only $count examples found in $readme, fewer than its 62"

{
    printf 'Plan %d\n' "$count"
    echo 'Dim Shown'
    echo 'Sub Show(text)'
    echo '    If Shown <> "" Then Shown = Shown & " | "'
    echo '    Shown = Shown & CStr(text)'
    echo 'End Sub'
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        code=$(printf '%s\n' "$line" | sed "s/[[:space:]]*' [^']*\$//")
        expected=$(printf '%s\n' "$line" | sed "s/.*[[:space:]]' //")
        [ "$code" != "$line" ] && [ -n "$expected" ] || fail "example $n has no expected output: $line"
        case $code in *WScript.Echo*) ;; *) fail "example $n prints nothing: $line" ;; esac
        body=$(printf '%s\n' "$code" | sed 's/WScript\.Echo /Show /g')
        quoted=$(printf '%s\n' "$line" | sed 's/"/""/g')
        expected_quoted=$(printf '%s\n' "$expected" | sed 's/"/""/g')
        printf 'Sub Example%d()\n    Dim t, v, e, s, o\n    Set t = CreateObject("Plexum.Plexum")\n    %s\nEnd Sub\n' "$n" "$body"
        # An example that looks at its own error leaves it in Err (Wine keeps
        # Err past the return); any other error pending fails its check.
        clear=""
        case $code in *"On Error Resume Next"*) clear=" : Err.Clear" ;; esac
        printf 'Shown = "" : Example%d%s : CheckEqual Shown, "%s", "README: %s"\n' "$n" "$clear" "$expected_quoted" "$quoted"
    done <"$work/examples.txt"
    echo 'Finish'
} >"$script"

count_js=$(grep -c . "$work/examples-js.txt")
[ "$count_js" -ge 11 ] || fail "only $count_js JScript examples found in $readme, fewer than its 11"
{
    printf 'plan(%d);\n' "$count_js"
    echo 'var shown = "";'
    echo 'function show(text) { shown += (shown === "" ? "" : " | ") + String(text); }'
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        code=$(printf '%s\n' "$line" | sed 's|[[:space:]]*// [^/]*$||')
        expected=$(printf '%s\n' "$line" | sed 's|.*[[:space:]]// ||')
        [ "$code" != "$line" ] && [ -n "$expected" ] || fail "JScript example $n has no expected output: $line"
        case $code in *WScript.Echo*) ;; *) fail "JScript example $n prints nothing: $line" ;; esac
        body=$(printf '%s\n' "$code" | sed 's/WScript\.Echo(/show(/g')
        quoted=$(printf '%s\n' "$line" | sed 's/\\/\\\\/g; s/"/\\"/g')
        expected_quoted=$(printf '%s\n' "$expected" | sed 's/\\/\\\\/g; s/"/\\"/g')
        printf 'function example%d() {\n    var t = new ActiveXObject("Plexum.Plexum");\n    %s\n}\n' "$n" "$body"
        printf 'shown = ""; example%d(); checkEqual(shown, "%s", "README: %s");\n' "$n" "$expected_quoted" "$quoted"
    done <"$work/examples-js.txt"
    echo 'finish();'
} >"$work/reference.js"

echo "manual-examples: $count VBScript and $count_js JScript examples from $(basename "$readme")"
sh "$run_script" "$wine_run" "$harness" "$script" "$work/run" || exit 1
sh "$run_script" "$wine_run" "$harness_js" "$work/reference.js" "$work/run"
