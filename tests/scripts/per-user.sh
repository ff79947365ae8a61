#!/bin/sh
# Per-user registration with regsvr32 in a prefix of its own, where nothing
# is registered machine-wide:
#   per-user.sh <wine-run.sh> <module> <prefix> <expected entries> <work dir> <registry_state.exe>
#               <registry_state.exe>
#
# `regsvr32 /n /i:user` writes the class and ProgID entries (the expected
# entries, below HKEY_CURRENT_USER\Software\Classes) and the type library
# there, and nothing below HKEY_LOCAL_MACHINE\Software\Classes in either
# view; a script then creates the object, or, where the runtime does not
# look at the user's classes (Wine 8), fails with 429 while the classes view
# does not show the class. `regsvr32 /u /n /i:user` removes exactly the
# user's entries. Another command line is refused and writes nothing.
# `regsvr32 /i:user` without /n registers machine-wide first, as the tool
# does, and `/u /i:user` removes both.
#
# Both modules side by side, per user:
#   per-user.sh both <wine-run.sh> <module32> <module64> <prefix> <work dir> <registry_state.exe>
# registers both for the user in every order and removes them in every
# order: registering the second keeps the first's entries (its type library
# entry, the ProgIDs, its class key where the views keep one per bitness),
# and removing either leaves the user's keys exactly as registering the
# other alone writes them; removing both leaves them as before.
set -u
if [ "$1" = both ]; then
    mode=both wine_run=$2 module32=$3 module64=$4 prefix=$5 work=$6 registry_state=$7
else
    mode=one wine_run=$1 module=$2 prefix=$3 expected=$4 work=$5 registry_state=$6
fi
# The module's bitness (PLEXUM_BITS, which also picks the cscript and
# regsvr32 of that bitness): its registry view and system kind.
bits=${PLEXUM_BITS:-32}
# Outputs compared whole: each that of the run that counts only.
export PLEXUM_WINEPREFIX=$prefix PLEXUM_WINE_HOLD=1
mkdir -p "$work"

class='{D5A2D211-C5B4-4F59-B3D9-1CA9B4A48C1C}'
keys="CLSID\\$class
Plexum.Plexum
Plexum.Plexum.1
TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}
Interface\\{2C4ED794-5108-452D-9102-DF0B6F37DE26}"

fail() { echo "per-user: $*" >&2; exit 1; }
run() { sh "$wine_run" "$@"; }

# The server's keys below the machine's or the user's classes key, both
# views; a run that prints no views has not run at all.
state() {
    out=$(run "$registry_state" "$1" 2>"$work/registry_state.err" | tr -d '\r')
    printf '%s\n' "$out" | grep -qx 'view 64' ||
        fail "registry_state $1 did not run: $(printf '%s' "$out" | head -c 300) $(head -c 300 "$work/registry_state.err")"
    printf '%s\n' "$out"
}
# Whether any of our keys is below the classes key, in either view.
present() {
    out=$(state "$1") || fail "registry_state $1 did not run"
    printf '%s\n' "$out" | grep -v -e ' missing$' -e '^view ' | grep -q .
}
none() { if present "$1"; then state "$1"; fail "$2"; fi; }

# The prefix starts with nothing of ours; one left from a run that stopped
# half way is made anew.
if present machine || present user; then
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    rm -rf "$prefix"
fi
none machine "registered machine-wide before the test"
none user "registered for the user before the test"

# The module's path as the module itself reports it: Z: is the root.
windows_path_of() {
    printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'
}

if [ $mode = both ]; then
    library='HKCU\Software\Classes\TypeLib\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}\1.0\409'
    module_of() { if [ "$1" = 32 ]; then echo "$module32"; else echo "$module64"; fi; }
    other_of() { if [ "$1" = 32 ]; then echo 64; else echo 32; fi; }
    register() {
        PLEXUM_BITS=$1 run regsvr32 /s /n /i:user "$(module_of "$1")" || fail "regsvr32 /n /i:user of the $1-bit module answered $?"
    }
    unregister() {
        PLEXUM_BITS=$1 run regsvr32 /s /u /n /i:user "$(module_of "$1")" ||
            fail "regsvr32 /u /n /i:user of the $1-bit module answered $?"
    }
    # The default value of a key of the user's classes in a view, or nothing.
    value() {
        run reg query "$1" /ve /reg:$2 2>/dev/null | tr -d '\r' | sed -n 's/^    (Default)    REG_SZ    //p'
    }
    clean=$(state user) || exit 1
    for b in 32 64; do
        register $b
        state user >"$work/alone-$b.txt" || exit 1
        unregister $b
        [ "$(state user)" = "$clean" ] || fail "removing the $b-bit module registered alone left entries"
    done
    cmp -s "$work/alone-32.txt" "$work/alone-64.txt" && fail "both modules registered alone write the same entries"
    for order in "32 64 32 64" "32 64 64 32" "64 32 32 64" "64 32 64 32"; do
        set -- $order
        first=$1 second=$2 removed=$3 last=$4
        register $first
        register $second
        # Both registrations hold: each type library entry names its
        # module, the ProgIDs name the class, and each view's class key
        # names its own module, or, where both views show one key (Wine),
        # the module registered last.
        for b in 32 64; do
            [ "$(value "$library\\win$b" 64)" = "$(windows_path_of "$(module_of $b)")" ] ||
                fail "after $first then $second: the win$b type library entry is not its module's"
        done
        [ "$(value 'HKCU\Software\Classes\Plexum.Plexum.1\CLSID' 64)" = "$class" ] ||
            fail "after $first then $second: the versioned ProgID does not name the class"
        server32=$(value "HKCU\\Software\\Classes\\CLSID\\$class\\InprocServer32" 32)
        server64=$(value "HKCU\\Software\\Classes\\CLSID\\$class\\InprocServer32" 64)
        if [ "$server32" = "$server64" ]; then
            [ "$server32" = "$(windows_path_of "$(module_of $second)")" ] ||
                fail "after $first then $second: the one class key names $server32"
        else
            [ "$server32" = "$(windows_path_of "$module32")" ] && [ "$server64" = "$(windows_path_of "$module64")" ] ||
                fail "after $first then $second: the class keys name $server32 and $server64"
        fi
        none machine "per-user registrations of both wrote machine-wide"
        unregister $removed
        kept=$(other_of $removed)
        state user >"$work/kept.txt" || exit 1
        diff -u "$work/alone-$kept.txt" "$work/kept.txt" ||
            fail "registered $first then $second, removed $removed: the user's keys are not those of the $kept-bit module alone"
        unregister $last
        [ "$(state user)" = "$clean" ] || fail "registered $first then $second, removed $removed then $last: entries left"
        none machine "per-user removals of both wrote machine-wide"
        echo "per-user: registered $first then $second, removed $removed then $last"
    done
    exit 0
fi

windows_path=$(windows_path_of "$module")

# Refused command lines write nothing.
for line in /i:bogus /i; do
    run regsvr32 /s /n $line "$module" && fail "regsvr32 /n $line answered success"
done
none machine "a refused command line wrote machine-wide"
none user "a refused command line wrote for the user"

run regsvr32 /s /n /i:user "$module" || fail "regsvr32 /n /i:user answered $?"
none machine "per-user registration wrote machine-wide"
for key in "CLSID\\$class" Plexum.Plexum Plexum.Plexum.1; do
    run reg query "HKCU\\Software\\Classes\\$key" /s /reg:$bits | tr -d '\r'
done >"$work/registered.txt"
sed -e "s|@MODULE@|$(printf '%s' "$windows_path" | sed 's/\\/\\\\/g')|" \
    -e 's|^HKEY_CLASSES_ROOT\\|HKEY_CURRENT_USER\\Software\\Classes\\|' "$expected" >"$work/expected.txt"
diff -u "$work/expected.txt" "$work/registered.txt" || fail "the user's entries differ from the expected ones"
run reg query "HKCU\\Software\\Classes\\TypeLib\\{B6ECBE73-08C9-4910-9F9F-0BB07C3B9375}\\1.0\\409\\win$bits" /reg:$bits |
    tr -d '\r' | grep -qF "$windows_path" || fail "the type library is not registered for the user"
run reg query 'HKCU\Software\Classes\Interface\{2C4ED794-5108-452D-9102-DF0B6F37DE26}\TypeLib' /reg:64 >/dev/null 2>&1 ||
    fail "the interface is not registered for the user in the 64-bit view"

# The read is taken into a variable and its error looked at first: an If
# whose condition raises under On Error Resume Next runs its Then branch.
cat >"$work/create.vbs" <<'EOF'
On Error Resume Next
Set o = CreateObject("Plexum.Plexum")
If Err.Number <> 0 Then WScript.Echo "create " & Err.Number : WScript.Quit 3
o.ReDim 1, 3
o(2) = "two"
got = o(2)
failed = Err.Number
On Error GoTo 0
If failed <> 0 Then WScript.Echo "members failed " & failed : WScript.Quit 1
If VarType(got) <> vbString Then WScript.Echo "read back " & TypeName(got) : WScript.Quit 1
If got <> "two" Then WScript.Echo "read back " & got : WScript.Quit 1
WScript.Echo "created"
WScript.Quit 7
EOF
created=$(cd "$work" && run cscript //nologo create.vbs | tr -d '\r')
case $created in
created) echo "per-user: the script host created the object from the user's registration" ;;
"create 429")
    # The runtime finds classes in the classes view only; Wine 8 does not
    # show the user's classes there.
    run reg query "HKCR\\CLSID\\$class" /reg:$bits >/dev/null 2>&1 &&
        fail "the classes view shows the class, yet creation failed"
    echo "per-user: Wine does not merge the user's classes into the classes view (CreateObject: 429)" ;;
*) fail "the script answered: $created" ;;
esac

run regsvr32 /s /u /n /i:user "$module" || fail "regsvr32 /u /n /i:user answered $?"
none user "per-user unregistration left entries"
none machine "per-user unregistration wrote machine-wide"

# Without /n the tool registers machine-wide first.
run regsvr32 /s /i:user "$module" || fail "regsvr32 /i:user answered $?"
run reg query "HKLM\\Software\\Classes\\CLSID\\$class\\InprocServer32" /reg:$bits >/dev/null 2>&1 ||
    fail "regsvr32 /i:user did not register machine-wide"
run reg query "HKCU\\Software\\Classes\\CLSID\\$class\\InprocServer32" /reg:$bits >/dev/null 2>&1 ||
    fail "regsvr32 /i:user did not register for the user"
created=$(cd "$work" && run cscript //nologo create.vbs | tr -d '\r')
[ "$created" = created ] || fail "with the machine-wide registration the script answered: $created"
run regsvr32 /s /u /i:user "$module" || fail "regsvr32 /u /i:user answered $?"
none machine "regsvr32 /u /i:user left machine-wide entries"
none user "regsvr32 /u /i:user left the user's entries"
echo "per-user: registered, checked and removed"
