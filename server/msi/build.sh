#!/bin/sh
# Builds a module's MSI package with wixl from its .wxs, beside the files the
# package installs (wixl finds a File's Source relative to the directory it
# runs in only), then adds with msibuild the rows wixl has no element for.
#   build.sh <wixl> <msibuild> <x86|x64> <source dir> <module> <out.msi> <file>...
# The source dir holds <module>.wxs and rows.sql (one query a line), as
# cmake/deployment.cmake writes them; each <file> is copied into it first.
set -eu
wixl=$1 msibuild=$2 arch=$3 src=$4 module=$5 out=$6
shift 6
tmp=$out.tmp
rm -f "$tmp"
for file in "$@"; do cp "$file" "$src/"; done
(cd "$src" && "$wixl" -a "$arch" -o "$tmp" "$module.wxs")
while IFS= read -r query; do
    [ -n "$query" ] && "$msibuild" "$tmp" -q "$query"
done <"$src/rows.sql"
mv "$tmp" "$out"
