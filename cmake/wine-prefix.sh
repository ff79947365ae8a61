#!/bin/sh
# Makes the 64-bit Wine prefix <prefix> (PLEXUM_WINEARCH=win32: a 32-bit one) unless it is there already, for the
# Wine runner (cmake/wine-run.sh), through which every prefix is made:
#   wine-prefix.sh <prefix>
#   wine-prefix.sh --template <prefix>        prints the template it comes from
#   wine-prefix.sh --make-template <prefix>   only makes that template
#
# A new prefix of Wine weighs 1.3 GB, nearly all of it Wine's own modules,
# which Wine writes only when it updates a prefix to a new Wine. So
# `wineboot -i` runs once, into a template prefix, and every prefix is a
# clone of it: Wine's modules hard-linked, everything else copied. The copies
# matter: wineserver saves the registry (system.reg, user.reg, userdef.reg)
# by writing the files in place, so a registry reached through a hard link
# would be every prefix's at once.
#
# The template is PLEXUM_WINE_TEMPLATE, else the build tree's cache entry of
# that name (relative: to the tree; the presets share one among the trees of
# a checkout, build/wineprefix-template), else <build tree>/wineprefix-template.
# Template and prefixes record the Wine that made them; after an upgrade of
# Wine both are made anew (Wine would update a clone in place, through the
# links). A change to the template's linked files, which only a write
# through a link can make, stops every later clone with the files named.
set -eu
mode=clone
case $1 in --template | --make-template) mode=${1#--}; shift ;; esac
case $1 in /*) prefix=$1 ;; *) prefix=$(pwd)/$1 ;; esac
wine_version=$(wine --version)
# Fast path: the prefix is there, from this Wine.
[ "$mode" = clone ] && [ "$(cat "$prefix/.plexum-ready" 2>/dev/null)" = "$wine_version" ] && exit 0

# The build tree holding a directory, if one does.
tree_of() {
    d=$1
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
    [ -f "$d/CMakeCache.txt" ] && echo "$d"
}

template=${PLEXUM_WINE_TEMPLATE:-}
if [ -z "$template" ]; then
    if tree=$(tree_of "$(dirname "$prefix")") || tree=$(tree_of "$(pwd)"); then
        template=$(sed -n 's/^PLEXUM_WINE_TEMPLATE:[A-Z]*=//p' "$tree/CMakeCache.txt")
        case ${template:=wineprefix-template} in /*) ;; *) template=$tree/$template ;; esac
    else
        template=$(dirname "$prefix")/wineprefix-template
    fi
fi
# A 32-bit prefix (PLEXUM_WINEARCH=win32, a 32-bit Windows) is cloned from a
# template of its own.
arch=${PLEXUM_WINEARCH:-win64}
[ "$arch" = win64 ] || template=$template-$arch
template=$(realpath -m "$template")
[ "$mode" != template ] || { echo "$template"; exit 0; }
[ "$template" != "$prefix" ] || { echo "wine-prefix: $prefix is the template itself" >&2; exit 2; }

# Wine's modules and tables: what a clone shares with the template.
modules='.*\.(dll|exe|drv|sys|ocx|cpl|acm|ax|ds|vxd|tlb|com|nls|msstyles)'
fingerprint() {
    (cd "$1" && find . -regextype posix-extended -type f -regex "$modules" -printf '%s %T@ %p\n' | LC_ALL=C sort)
}

# Any display would show Wine's first-run dialogs.
unset DISPLAY
export WINEARCH=$arch WINEDEBUG=-all
mkdir -p "$(dirname "$template")"
[ "$mode" != clone ] || mkdir -p "$(dirname "$prefix")"

exec 8>"$template.lock"
flock 8
if [ "$(cat "$template/.plexum-template" 2>/dev/null)" != "$wine_version" ]; then
    echo "wine-prefix: making the template Wine prefix $template (once; about half a minute)" >&2
    rm -rf "$template" "$template.new"
    WINEPREFIX=$template.new wineboot -i >/dev/null 2>&1 && WINEPREFIX=$template.new wineserver -w ||
        { echo "wine-prefix: wineboot could not make $template.new" >&2; exit 1; }
    fingerprint "$template.new" >"$template.new/.plexum-fingerprint"
    echo "$wine_version" >"$template.new/.plexum-template"
    mv "$template.new" "$template"
fi
changed=$(fingerprint "$template" | diff "$template/.plexum-fingerprint" - | sed -n 's/^> [^ ]* [^ ]* //p')
if [ -n "$changed" ]; then
    echo "wine-prefix: files of the template $template changed, written through a hard link:" >&2
    printf '%s\n' "$changed" | head -n 20 >&2
    echo "wine-prefix: every prefix cloned from it may be damaged; remove it and them" >&2
    exit 1
fi
[ "$mode" = clone ] || exit 0

exec 9>"$prefix.lock"
flock 9
[ "$(cat "$prefix/.plexum-ready" 2>/dev/null)" = "$wine_version" ] && exit 0
# A prefix of another Wine, or of an earlier runner, is made anew; a folder
# that is none of ours is left alone.
if [ -e "$prefix" ]; then
    [ -f "$prefix/.plexum-ready" ] ||
        { echo "wine-prefix: $prefix is there and is no prefix made here; remove it or choose another" >&2; exit 1; }
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
fi
rm -rf "$prefix.new"
# On another file system than the template's, a clone is a full copy.
cp -al "$template" "$prefix.new" 2>/dev/null || { rm -rf "$prefix.new"; cp -a "$template" "$prefix.new"; }
# Everything else is copied: it is the clone's own.
find "$prefix.new" -regextype posix-extended -type f -links +1 ! -regex "$modules" \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
rm -f "$prefix.new/.plexum-fingerprint" "$prefix.new/.plexum-template"
echo "$wine_version" >"$prefix.new/.plexum-ready"
mv "$prefix.new" "$prefix"
