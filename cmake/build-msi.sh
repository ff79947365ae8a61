#!/bin/sh
# Builds a module's MSI package: wixl compiles the package from its .wxs, then
# msibuild adds what wixl has no element for (the Class, ProgId and TypeLib
# tables, the Control key and the actions that register and unregister them).
#   build-msi.sh <wixl> <msibuild> <x86|x64> <module.dll> <source dir> <module> <out.msi>
# The source dir holds <module>.wxs, Class.idt, ProgId.idt, TypeLib.idt and
# finish.sql (one query a line), as cmake/deployment.cmake writes them.
set -eu
wixl=$1 msibuild=$2 arch=$3 dll=$4 src=$5 module=$6 out=$7
tmp=$out.tmp
rm -f "$tmp"
# wixl finds a File's Source relative to the directory it runs in only.
cp "$dll" "$src/$module.dll"
(cd "$src" && "$wixl" -a "$arch" -D ModuleSource="$module.dll" -o "$tmp" "$module.wxs")
"$msibuild" "$tmp" -i "$src/Class.idt" -i "$src/ProgId.idt" -i "$src/TypeLib.idt"
while IFS= read -r query; do
    [ -n "$query" ] && "$msibuild" "$tmp" -q "$query"
done <"$src/finish.sql"
mv "$tmp" "$out"
