#!/usr/bin/env bash
# The Windows Installer packages as an administrator deploys them, with Wine's msiexec: the
# x86 package in both prefixes, the x64 one in the 64-bit prefix. Each is installed (/qn),
# its qordex status run from Program Files, then replaced by a package of a higher version
# built from the same release (the major upgrade leaves one product, the newer), and removed
# (/x): the files go, %ProgramData%\TarnikS1 stays. The system PATH names the folder only
# when the ToolOnPath feature is asked for, and no longer after the removal.
#   msi_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
TESTBED=$1 TESTBED_DIR=$2 source=$3 build=$4
version=$(cat "$build/generated/version.txt")
TOP=TarnikS1-$version ZIP=$build/dist/$TOP.zip
. "$source/tests/release/release_lib.sh"

IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

# msiexec ARCH ARG...: Wine's msiexec in the prefix; its exit status.
msiexec() { local arch=$1; shift; WINEPREFIX="$TESTBED_DIR/$arch" WINEDEBUG=-all wine msiexec "$@" </dev/null >/dev/null 2>&1; }
system_path() {
  WINEPREFIX="$TESTBED_DIR/$1" WINEDEBUG=-all wine reg query "$env_key" /v PATH | tr -d '\r' | sed -nE 's/^ +PATH +REG_[A-Z_]+ +//p'
}
# installed ARCH MACHINE: the versions of the machine's product that the prefix's uninstall
# lists (both registry views) hold.
installed() {
  local view
  for view in /reg:32 /reg:64; do
    WINEPREFIX="$TESTBED_DIR/$1" WINEDEBUG=-all wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $view 2>/dev/null || true
  done | tr -d '\r' | awk -v want="TarnikS1 ($2)" '
    function flush() { if (name == want) print version; name = version = "" }
    /^HKEY/ { flush() }
    $1 == "DisplayName" { sub(/^ +DisplayName +REG_SZ +/, ""); name = $0 }
    $1 == "DisplayVersion" { version = $3 }
    END { flush() }' | sort -u | tr '\n' ' '
}

# check_package ARCH MACHINE PROGRAM_FILES (the folder as Windows names it, below C:)
check_package() {
  local arch=$1 bits=$2 pf=$3 msi newer_msi dir out windir
  unpack "$arch"
  msi=$release/$TOP-$bits.msi
  newer_msi=$release/TarnikS1-$newer-$bits.msi
  "$source/scripts/msi.sh" "$release" "$bits" "$newer" "$newer_msi"
  dir="$TESTBED_DIR/$arch/drive_c/$pf/TarnikS1"
  windir="C:\\$(echo "$pf" | sed 's|/|\\|g')\\TarnikS1"
  # What an interrupted run may have left goes first.
  msiexec "$arch" /x "$(winpath "$newer_msi")" /qn || true
  msiexec "$arch" /x "$(winpath "$msi")" /qn || true
  [ ! -e "$dir" ] || fail "$bits: $dir is there before the install"
  local data="$TESTBED_DIR/$arch/drive_c/ProgramData/TarnikS1"
  mkdir -p "$data" && echo keep > "$data/msi-test.keep"

  msiexec "$arch" /i "$(winpath "$msi")" /qn || fail "$bits install in $arch ended with $?"
  for f in TarnikS1.dll qordex.exe README.md CHANGES; do
    cmp -s "$dir/$f" "$release/${f/#*.*/$f}" 2>/dev/null || cmp -s "$dir/$f" "$release/$bits/$f" ||
      fail "$bits: installed $f in $arch is not the release's"
  done
  out=$(run "$arch" "$dir/qordex.exe" status) || fail "$bits installed qordex status in $arch ended with $?: $out"
  [ -n "$(printf '%s\n' "$out" | checked_states)" ] || fail "$bits installed qordex status in $arch:"$'\n'"$out"
  case "$(system_path "$arch")" in *"$windir"*) fail "$bits: the default install put the tool on PATH" ;; esac
  [ "$(installed "$arch" "$bits")" = "$version " ] || fail "$bits: installed versions in $arch: $(installed "$arch" "$bits")"

  # The newer package replaces the older one; this time the tool goes on the PATH.
  msiexec "$arch" /i "$(winpath "$newer_msi")" /qn ADDLOCAL=ALL || fail "$bits upgrade in $arch ended with $?"
  [ "$(installed "$arch" "$bits")" = "$newer " ] || fail "$bits: after the upgrade in $arch: $(installed "$arch" "$bits")"
  [ -f "$dir/qordex.exe" ] || fail "$bits: the upgrade in $arch left no qordex.exe"
  case "$(system_path "$arch")" in *"$windir"*) ;; *) fail "$bits: ADDLOCAL=ALL left PATH $(system_path "$arch")" ;; esac

  msiexec "$arch" /x "$(winpath "$newer_msi")" /qn || fail "$bits uninstall in $arch ended with $?"
  [ ! -e "$dir" ] || fail "$bits: the uninstall in $arch left $(ls -A "$dir")"
  [ -z "$(installed "$arch" "$bits")" ] || fail "$bits: after the uninstall in $arch: $(installed "$arch" "$bits")"
  case "$(system_path "$arch")" in *"$windir"*) fail "$bits: the uninstall left the folder on PATH" ;; esac
  [ -f "$data/msi-test.keep" ] || fail "$bits: the uninstall in $arch touched %ProgramData%\\TarnikS1"
  rm -f "$data/msi-test.keep"
  echo "ok: $bits package in $arch installs, upgrades to $newer and uninstalls"
}

# winpath FILE: the prefix's own name of a file below drive_c.
winpath() { echo "C:$(echo "${1#*/drive_c}" | sed 's|/|\\|g')"; }

check_package win64 x86 "Program Files (x86)"
check_package win64 x64 "Program Files"
check_package win32 x86 "Program Files"
echo "ok: the packages"
