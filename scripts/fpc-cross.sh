#!/usr/bin/env bash
# Builds Free Pascal for Windows hosts into a build tree, from Debian's fpc and fpc-source:
#   scripts/fpc-cross.sh BUILD
# leaves BUILD/fpc/bin/ppc386 (a Linux compiler for i386-win32) and the RTL units in
# BUILD/fpc/units/i386-win32 and BUILD/fpc/units/x86_64-win64 (the native ppcx64 compiles
# for x86_64-win64 with those). Does nothing when they are there; about 20 s otherwise.
set -euo pipefail

build=$(mkdir -p "$1" && cd "$1" && pwd)
dest=$build/fpc
[ -f "$dest/done" ] && exit 0

version=$(ppcx64 -iV)
srcdir=/usr/share/fpcsrc/$version
msgdir=/usr/lib/x86_64-linux-gnu/fpc/$version/msg
[ -d "$srcdir/rtl" ] || { echo "fpc-cross: no sources in $srcdir (package fpc-source)" >&2; exit 1; }

rm -rf "$dest"
work=$dest/src
mkdir -p "$work" "$dest/bin" "$dest/units"
cp -r "$srcdir/compiler" "$srcdir/rtl" "$work/"
# Debian's copy of the sources lacks the compiler's message files, the CPU makefile
# fragments of the two RTLs (they name the CPU's include files) and the Makefiles.
mkdir -p "$work/compiler/msg"
cp "$msgdir"/*.msg "$work/compiler/msg/"
for cpu in i386 x86_64; do
  printf 'CPUNAMES=%s math set setjump strings\nCPUINCNAMES=$(addsuffix .inc,$(CPUNAMES))\n' "$cpu" \
    > "$work/rtl/$cpu/makefile.cpu"
done
for dir in compiler rtl rtl/win32 rtl/win64; do
  (cd "$work/$dir" && fpcmake -Tall -w Makefile.fpc >/dev/null)
done

log=$dest/build.log
if ! { make -C "$work/compiler" FPC=ppcx64 PPC_TARGET=i386 compiler &&
       make -C "$work/rtl/win32" FPC="$work/compiler/ppc386" OS_TARGET=win32 CPU_TARGET=i386 all &&
       make -C "$work/rtl/win64" FPC=ppcx64 OS_TARGET=win64 CPU_TARGET=x86_64 all; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "fpc-cross: the build failed; see $log" >&2
  exit 1
fi
cp "$work/compiler/ppc386" "$dest/bin/"
cp -r "$work/rtl/units/i386-win32" "$work/rtl/units/x86_64-win64" "$dest/units/"
rm -rf "$work"
touch "$dest/done"
