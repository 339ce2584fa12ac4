#!/usr/bin/env bash
# The Windows Installer packages as an administrator deploys them, with Wine's msiexec: the
# x86 package in both prefixes, the x64 one in the 64-bit prefix. Each is installed (/qn):
# its files and every page the README links, its qordex status run from Program Files, and
# its entry in Add/Remove Programs (publisher, folder, help link, icon, no "Change"). Then it
# is replaced by a package of a higher version built from the same release (the major
# upgrade leaves one product, the newer), without ADDLOCAL, and removed (/x): nothing stays
# in Program Files, %ProgramData%\TarnikS1 stays. The system PATH names the folder only when
# the ToolOnPath feature is asked for, and an upgrade keeps the entry. First, without Wine:
# the codes Windows Installer tells packages apart by, read back with msitools.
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

# uninstall_entry ARCH MACHINE: the values of the machine's product in the prefix's uninstall
# list (what Add/Remove Programs shows), "NAME TYPE DATA" a line.
uninstall_entry() {
  local view
  for view in /reg:32 /reg:64; do
    WINEPREFIX="$TESTBED_DIR/$1" WINEDEBUG=-all wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s $view 2>/dev/null || true
  done | tr -d '\r' | awk -v want="TarnikS1 ($2)" '
    function flush() { if (name == want) printf "%s", entry; name = entry = "" }
    /^HKEY/ { flush(); next }
    /^ +DisplayName +REG_SZ/ { name = $0; sub(/^ +DisplayName +REG_SZ +/, "", name) }
    /^ +[A-Za-z]/ { line = $0; sub(/^ +/, "", line); entry = entry line "\n" }
    END { flush() }'
}
# entry_value NAME: the data of one value of uninstall_entry's output on stdin.
entry_value() { awk -v n="$1" '$1 == n { sub(/^[^ ]+ +[^ ]+ +/, ""); print; exit }'; }

# installed_files MACHINE FOLDER: every file a package of the release installs, as it must be.
installed_files() {
  local bits=$1 dir=$2 f page
  for f in TarnikS1.dll qordex.exe qordexw.exe; do
    cmp -s "$dir/$f" "$release/$bits/$f" || fail "$bits: installed $f is not the release's"
  done
  # The manuals the README links, read from it now.
  while read -r page; do
    cmp -s "$dir/$page" "$source/$page" || fail "$bits: README.md links $page, which the package did not install as the source has it"
  done < <(linked_pages "$source")
  cmp -s "$dir/README.md" "$source/README.md" || fail "$bits: installed README.md is not the source's"
}

# check_package ARCH MACHINE PROGRAM_FILES (the folder as Windows names it, below C:)
check_package() {
  local arch=$1 bits=$2 pf=$3 msi newer_msi dir out windir entry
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

  # A default install: the files and manuals, no PATH entry, and what Add/Remove Programs
  # shows: the publisher, the folder, the manual as help link, the icon, no "Change".
  msiexec "$arch" /i "$(winpath "$msi")" /qn || fail "$bits install in $arch ended with $?"
  installed_files "$bits" "$dir"
  # The window's Start-menu entry, a plain shortcut to the installed window. Windows puts it
  # in every user's Start menu (ALLUSERS=1); Wine's installer in the installing user's.
  local menu
  for menu in "$TESTBED_DIR/$arch/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TarnikS1 ($bits).lnk" \
              "$TESTBED_DIR/$arch/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/TarnikS1 ($bits).lnk"; do
    [ -f "$menu" ] && break
  done
  [ -f "$menu" ] || fail "$bits: no Start-menu entry TarnikS1 ($bits).lnk after the install in $arch"
  tr -d '\0' <"$menu" | LC_ALL=C grep -aqi 'TarnikS1\\qordexw.exe' ||
    fail "$bits: the Start-menu entry $menu does not start the installed qordexw.exe"
  out=$(run "$arch" "$dir/qordex.exe" status) || fail "$bits installed qordex status in $arch ended with $?: $out"
  [ -n "$(printf '%s\n' "$out" | checked_states)" ] || fail "$bits installed qordex status in $arch:"$'\n'"$out"
  case "$(system_path "$arch")" in *"$windir"*) fail "$bits: the default install put the tool on PATH" ;; esac
  [ "$(installed "$arch" "$bits")" = "$version " ] || fail "$bits: installed versions in $arch: $(installed "$arch" "$bits")"
  entry=$(uninstall_entry "$arch" "$bits")
  local want
  for want in "Publisher=The TarnikS1 project" "InstallLocation=$windir\\" "HelpLink=$windir\\README.md" "NoModify=0x1"; do
    [ "$(printf '%s' "$entry" | entry_value "${want%%=*}")" = "${want#*=}" ] ||
      fail "$bits: Add/Remove Programs in $arch shows ${want%%=*} \"$(printf '%s' "$entry" | entry_value "${want%%=*}")\", not \"${want#*=}\":"$'\n'"$entry"
  done
  product_icon "$arch" | cmp -s - "$source/packaging/TarnikS1.ico" || fail "$bits: the product's icon in $arch is not the package's"

  # An upgrade without ADDLOCAL keeps the features: still no PATH entry; then the removal
  # leaves nothing in Program Files.
  msiexec "$arch" /i "$(winpath "$newer_msi")" /qn || fail "$bits upgrade in $arch ended with $?"
  [ "$(installed "$arch" "$bits")" = "$newer " ] || fail "$bits: after the upgrade in $arch: $(installed "$arch" "$bits")"
  case "$(system_path "$arch")" in *"$windir"*) fail "$bits: the upgrade of a default install put the tool on PATH" ;; esac
  msiexec "$arch" /x "$(winpath "$newer_msi")" /qn || fail "$bits uninstall in $arch ended with $?"
  [ ! -e "$dir" ] || fail "$bits: the uninstall of a default install in $arch left $dir: $(ls -A "$dir")"
  [ ! -e "$menu" ] || fail "$bits: the uninstall in $arch left the Start-menu entry $menu"
  [ -z "$(installed "$arch" "$bits")" ] || fail "$bits: after the uninstall in $arch: $(installed "$arch" "$bits")"

  # With ToolOnPath the tool goes on the PATH, and an upgrade without ADDLOCAL keeps it there.
  msiexec "$arch" /i "$(winpath "$msi")" /qn ADDLOCAL=ALL || fail "$bits install with ADDLOCAL=ALL in $arch ended with $?"
  case "$(system_path "$arch")" in *"$windir"*) ;; *) fail "$bits: ADDLOCAL=ALL left PATH $(system_path "$arch")" ;; esac
  msiexec "$arch" /i "$(winpath "$newer_msi")" /qn || fail "$bits upgrade of the ToolOnPath install in $arch ended with $?"
  [ "$(installed "$arch" "$bits")" = "$newer " ] || fail "$bits: after the upgrade in $arch: $(installed "$arch" "$bits")"
  [ -f "$dir/qordex.exe" ] || fail "$bits: the upgrade in $arch left no qordex.exe"
  case "$(system_path "$arch")" in *"$windir"*) ;; *) fail "$bits: the upgrade without ADDLOCAL dropped the PATH entry: $(system_path "$arch")" ;; esac

  msiexec "$arch" /x "$(winpath "$newer_msi")" /qn || fail "$bits uninstall in $arch ended with $?"
  [ ! -e "$dir" ] || fail "$bits: the uninstall in $arch left $(ls -A "$dir")"
  [ -z "$(installed "$arch" "$bits")" ] || fail "$bits: after the uninstall in $arch: $(installed "$arch" "$bits")"
  case "$(system_path "$arch")" in *"$windir"*) fail "$bits: the uninstall left the folder on PATH" ;; esac
  [ -f "$data/msi-test.keep" ] || fail "$bits: the uninstall in $arch touched %ProgramData%\\TarnikS1"
  rm -f "$data/msi-test.keep"
  echo "ok: $bits package in $arch installs with the manuals, shows its publisher, folder, help link and icon, upgrades to $newer keeping its features and uninstalls leaving nothing"
}

# product_icon ARCH: the bytes of the icon the installer published for the package's product
# (ProductIcon, which Add/Remove Programs shows for it).
product_icon() {
  local code icon
  code=$(msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }')
  icon=$(WINEPREFIX="$TESTBED_DIR/$1" WINEDEBUG=-all wine reg query 'HKLM\Software\Classes\Installer\Products' /s 2>/dev/null |
    tr -d '\r' | grep -F "$code" | sed -nE 's/^ +ProductIcon +REG_SZ +[A-Za-z]:\\//p' | head -n1)
  [ -n "$icon" ] && cat "$TESTBED_DIR/$1/drive_c/${icon//\\//}"
}

package_code() { msiinfo suminfo "$1" | sed -nE 's/^Revision number \(UUID\): //p'; }
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" { print $2 }'; }

# check_codes: packages of one version built from the release and from a copy that differs
# in one byte of one page (same file times): the same inputs give the same package code,
# other contents another; the product code is one per version and machine.
check_codes() {
  unpack win64
  local changed=$release.changed bits a b again products=()
  cp -a "$release" "$changed"
  echo >> "$changed/docs/release.md"
  touch -r "$release/docs/release.md" "$changed/docs/release.md"
  for bits in x86 x64; do
    a=$release.$bits.msi b=$changed.$bits.msi again=$release.$bits.again.msi
    "$source/scripts/msi.sh" "$release" "$bits" "$version" "$a"
    "$source/scripts/msi.sh" "$release" "$bits" "$version" "$again"
    "$source/scripts/msi.sh" "$changed" "$bits" "$version" "$b"
    "$source/scripts/msi.sh" "$release" "$bits" "$newer" "$release.$bits.newer.msi"
    [ "$(package_code "$a")" = "$(package_code "$again")" ] || fail "$bits: the same inputs gave package codes $(package_code "$a") and $(package_code "$again")"
    [ "$(package_code "$a")" != "$(package_code "$b")" ] || fail "$bits: a package with one page changed has the same package code $(package_code "$a")"
    [ "$(product_code "$a")" = "$(product_code "$b")" ] || fail "$bits: one version has product codes $(product_code "$a") and $(product_code "$b")"
    [ "$(product_code "$a")" != "$(product_code "$release.$bits.newer.msi")" ] || fail "$bits: $version and $newer share the product code $(product_code "$a")"
    products+=("$(product_code "$a")")
    echo "ok: $bits $version package codes: $(package_code "$a") (built twice), $(package_code "$b") (one page changed); product code $(product_code "$a"), $newer: $(product_code "$release.$bits.newer.msi")"
  done
  [ "${products[0]}" != "${products[1]}" ] || fail "x86 and x64 share the product code ${products[0]}"
}

# winpath FILE: the prefix's own name of a file below drive_c.
winpath() { echo "C:$(echo "${1#*/drive_c}" | sed 's|/|\\|g')"; }

check_codes
check_package win64 x86 "Program Files (x86)"
check_package win64 x64 "Program Files"
check_package win32 x86 "Program Files"
echo "ok: the packages"
