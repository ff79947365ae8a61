#!/bin/sh
# Installs what the build needs on a Debian 12 machine, and nothing that is
# already there. Runs apt-get through sudo when not root.
set -e
need=""
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
packages="cmake make g++ clang libclang-rt-14-dev git ca-certificates
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
  wine wine64 wine32:i386 libwine-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb x11-utils xdotool valgrind
  wixl msitools"
for p in $packages; do have "$p" || need="$need $p"; done
[ -z "$need" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
echo "Installing:$need"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need
