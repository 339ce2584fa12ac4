#!/usr/bin/env bash
# The test bed: disposable Wine prefixes inside a build tree, in beds of two: DIR/win64 (WOW64)
# and DIR/win32 are the first bed, DIR/win64-N and DIR/win32-N bed N.
#   testbed.sh DIR setup [BEDS]                 create the prefixes of BEDS beds (1 unless given)
#                                               when missing, mark them, start their wineservers
#   testbed.sh DIR run ARCH VERSION EXE [ARG...] run EXE as Windows VERSION in a prefix of ARCH
#                                               that no other run is using (it waits for one);
#                                               with TARNIK_DISPLAYS=FOLDER, on the X display
#                                               noted for that prefix in FOLDER/xvfb-PREFIX.display
#   testbed.sh DIR hold CMD [ARG...]            run CMD with the first bed to itself: CMD uses
#                                               DIR/win64 and DIR/win32 directly, and its own
#                                               runs of this script go there
#   testbed.sh DIR teardown                    end the wineservers of every prefix
# Each prefix has one run at a time, since runs share its registry and c:\; a run holds the
# prefix's lock file (DIR/NAME.lock) until its program ends.
# VERSION is one of 98 2000 xp 2003 vista 2008 7 2008r2 8 10, or "default" for the
# prefix's own. Programs see the version through a per-executable setting, so each
# (program, version) pair runs under a name of its own: NAME_VERSION.exe, a hard link.
# A 64-bit program (in DIR/win64 only) sees XP as the 64-bit XP, version 5.2.
set -euo pipefail

dir=$1; cmd=$2; shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
case "$dir" in
  */testbed) ;;
  *) echo "testbed: refusing prefix folder $dir (it must be a build tree's testbed folder)" >&2; exit 2 ;;
esac

export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# The marker that test programs look for before they touch anything.
marker_name=TarnikTestBed.marker

# The machine field of a program's PE header, in hex: 014c for x86, 8664 for x64.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' '
}

# wine_version VERSION MACHINE: the Wine setting that makes a program report VERSION.
wine_version() {
  case "$1:$2" in
    xp:8664) echo winxp64; return ;;  # Wine's winxp would report 5.1, which no 64-bit XP is
  esac
  case "$1" in
    98) echo win98 ;; 2000) echo win2k ;; xp) echo winxp ;; 2003) echo win2003 ;;
    vista) echo vista ;; 2008) echo win2008 ;; 7) echo win7 ;; 2008r2) echo win2008r2 ;;
    8) echo win8 ;; 10) echo win10 ;; default) echo "" ;;
    *) echo "testbed: unknown Windows version $1" >&2; exit 2 ;;
  esac
}

# prefix_name ARCH BED: the folder of that bed's prefix of ARCH.
prefix_name() { if [ "$2" = 1 ]; then echo "$1"; else echo "$1-$2"; fi; }

marked() { [ -f "$dir/$1/drive_c/$marker_name" ]; }

make_prefix() {
  local arch=${1%%-*} prefix="$dir/$1"
  if ! marked "$1"; then
    rm -rf "$prefix"
    WINEARCH=$arch WINEPREFIX="$prefix" wineboot -i >/dev/null 2>&1
    WINEPREFIX="$prefix" wineserver -w
    echo "$prefix" > "$prefix/drive_c/$marker_name"
  fi
  # Keeps the server up between test programs; a server already up is fine.
  WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
  # Start the prefix's own services now, detached from the caller's output: a service
  # started by a test program would hold that program's output pipe open.
  WINEPREFIX="$prefix" wine cmd /c ver </dev/null >/dev/null 2>&1
}

case "$cmd" in
  setup)
    beds=${1:-1}
    pids=()
    for bed in $(seq "$beds"); do
      for arch in win64 win32; do
        make_prefix "$(prefix_name $arch "$bed")" & pids+=($!)
      done
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    ;;
  run)
    arch=$1 version=$2 exe=$3; shift 3
    marked "$arch" || { echo "testbed: $dir/$arch is not set up" >&2; exit 2; }
    if [ -n "${TARNIK_HELD_BED:-}" ]; then
      bed_prefix=$arch  # inside hold: the first bed is this run's already
    else
      # The first free prefix of ARCH, the first bed last (hold waits for it); fd 9 holds its lock.
      bed_prefix=
      while [ -z "$bed_prefix" ]; do
        bed=2
        while marked "$(prefix_name "$arch" "$bed")"; do bed=$((bed + 1)); done
        for try in $(seq 2 $((bed - 1))) 1; do
          exec 9>"$dir/$(prefix_name "$arch" "$try").lock"
          if flock -n 9; then bed_prefix=$(prefix_name "$arch" "$try"); break; fi
          exec 9>&-
        done
        [ -n "$bed_prefix" ] || sleep 0.2
      done
    fi
    prefix="$dir/$bed_prefix"
    # Only the window's tests are given an X display (tests/window/xvfb.sh run asks for it):
    # the one of their prefix, as a desktop a run opens stays on the display it was opened on.
    if [ -n "${TARNIK_DISPLAYS:-}" ]; then
      display="$TARNIK_DISPLAYS/xvfb-$bed_prefix.display"
      [ -s "$display" ] || { echo "testbed: no X display for $bed_prefix in $TARNIK_DISPLAYS" >&2; exit 2; }
      export DISPLAY=":$(head -n1 "$display")"
    fi
    winver=$(wine_version "$version" "$(pe_machine "$exe")")
    base=$(basename "$exe" .exe)
    exedir=$(cd "$(dirname "$exe")" && pwd)
    if [ -z "$winver" ]; then
      name="$base.exe"; run_exe="$exedir/$name"   # the prefix's own version: run in place
    else
      name="${base}_${version}.exe"
      run_exe="$exedir/versions-$arch/$name"
      mkdir -p "$exedir/versions-$arch"
      ln -f "$exedir/$base.exe" "$run_exe" 2>/dev/null || cp -f "$exedir/$base.exe" "$run_exe"
      # A program that loads the DLL from its own folder finds it there too.
      # Runs in other prefixes may place it at the same time: placed once, left as it is.
      if [ -f "$exedir/TarnikS1.dll" ] && ! [ "$exedir/TarnikS1.dll" -ef "$exedir/versions-$arch/TarnikS1.dll" ]; then
        ln -f "$exedir/TarnikS1.dll" "$exedir/versions-$arch/TarnikS1.dll" 2>/dev/null ||
          cp -f "$exedir/TarnikS1.dll" "$exedir/versions-$arch/TarnikS1.dll"
      fi
    fi
    # Programs find the built DLL, the tools and fixtures through these.
    export TARNIK_BIN="Z:$(echo "$exedir" | sed 's|/|\\|g')"
    export TARNIK_BUILD="Z:$(echo "$(dirname "$dir")" | sed 's|/|\\|g')"
    export WINEPREFIX="$prefix"
    stamp="$prefix/.appdefaults-$name"
    if [ -n "$winver" ] && [ ! -f "$stamp" ]; then
      wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name" /v Version /d "$winver" /f >/dev/null 9>&-
      touch "$stamp"
    fi
    # Not exec: this shell keeps the lock until the program ends, and nothing the program
    # starts (the prefix's services) inherits it.
    # Wine now and then loses a program while starting it ("ShellExecuteEx failed: Internal
    # error", before the program ran at all): such a start is made again, as the C++ test bed
    # and the release checks do. The program's stderr goes to a file to tell that case, then on
    # to this run's: a file, not a pipe, which the services the program starts would inherit
    # and hold open.
    err="$prefix/.stderr-$$"
    for attempt in 1 2 3 4 5; do
      rc=0
      wine "$run_exe" "$@" 9>&- 2>"$err" || rc=$?
      cat "$err" >&2
      [ "$rc" -ne 0 ] && [ "$attempt" -lt 5 ] && grep -q "ShellExecuteEx failed: Internal error" "$err" || break
      echo "testbed: the platform lost $name while starting it; starting it again" >&2
      sleep "$attempt"
    done
    rm -f "$err"
    exit "$rc"
    ;;
  hold)
    exec 8>"$dir/win64.lock" 9>"$dir/win32.lock"
    flock 8
    flock 9
    TARNIK_HELD_BED=1 "$@" 8>&- 9>&- && exit 0 || exit $?
    ;;
  teardown)
    for prefix in "$dir"/win64 "$dir"/win64-* "$dir"/win32 "$dir"/win32-*; do
      [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    ;;
  *) echo "testbed: unknown command $cmd" >&2; exit 2 ;;
esac
