#!/bin/sh
# Replaces the build time that widl writes into a type library (a text
# "Created by WIDL version V at <ctime>" and the same time as a number, two
# custom-data entries of the library) with a fixed one, so that two builds
# of one commit give the same bytes: typelib-stamp.sh <file.tlb>
# The time is SOURCE_DATE_EPOCH when set, else 0 (1 January 1970).
# Stops with an error when the entries are not laid out as expected.
set -eu
tlb=$1
stamp=${SOURCE_DATE_EPOCH:-0}
fail() { echo "typelib-stamp: $tlb: $*" >&2; exit 1; }

# The text entry: VT_BSTR (2 bytes), its length (4 bytes), the text.
at=$(grep -obUa 'Created by WIDL version ' "$tlb" | head -n 1 | cut -d: -f1)
[ -n "$at" ] || fail "no widl build text"
entry=$((at - 6))
byte() { od -An -tu1 -j "$1" -N 1 "$tlb" | tr -d ' '; }
[ "$(byte "$entry")" = 8 ] && [ "$(byte $((entry + 1)))" = 0 ] || fail "the build text is not a string entry"
length=$(od -An -tu4 -j $((entry + 2)) -N 4 "$tlb" | tr -d ' ')
text=$(dd if="$tlb" bs=1 skip="$at" count="$length" 2>/dev/null)
case $text in
*" at "*) ;;
*) fail "unexpected build text: $text" ;;
esac
prefix=${text%" at "*}" at "
date=$(LC_ALL=C TZ=UTC date -u -d "@$stamp" '+%a %b %e %H:%M:%S %Y')
new="$prefix$date"
[ ${#new} -eq $((${#text} - 1)) ] || [ ${#new} -eq ${#text} ] || fail "the date does not fit: $text"
# The text ends with a newline, which the shell dropped above.
printf '%s\n' "$new" | head -c "$length" | dd of="$tlb" bs=1 seek="$at" conv=notrunc 2>/dev/null

# The number entry follows, 4-byte aligned: VT_UI4 (2 bytes), the time.
number=$(( (entry + 6 + length + 3) / 4 * 4 ))
[ "$(byte "$number")" = 19 ] && [ "$(byte $((number + 1)))" = 0 ] || fail "no build time number after the text"
le=""
value=$stamp
for _ in 1 2 3 4; do
    le="$le\\$(printf '%03o' $((value % 256)))"
    value=$((value / 256))
done
printf "$le" | dd of="$tlb" bs=1 seek=$((number + 2)) conv=notrunc 2>/dev/null
