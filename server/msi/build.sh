#!/bin/sh
# Builds an MSI package with wixl from its .wxs, beside the files the package
# installs (wixl finds a File's Source relative to the directory it runs in
# only), then adds with msibuild the rows wixl has no element for.
#   build.sh <wixl> <msibuild> <x86|x64> <source dir> <name> <out.msi> <folder>=<file>...
# The source dir holds <name>.wxs and rows.sql (one query a line), as
# cmake/deployment.cmake writes them; each <file> is copied first into the
# <folder> of it that the .wxs names as its source ("." for the top).
set -eu
wixl=$1 msibuild=$2 arch=$3 src=$4 name=$5 out=$6
shift 6
tmp=$out.tmp
rm -f "$tmp"
for item in "$@"; do
    mkdir -p "$src/${item%%=*}"
    cp "${item#*=}" "$src/${item%%=*}/"
done
(cd "$src" && "$wixl" -a "$arch" -o "$tmp" "$name.wxs")
while IFS= read -r query; do
    [ -n "$query" ] && "$msibuild" "$tmp" -q "$query"
done <"$src/rows.sql"
mv "$tmp" "$out"
