#!/usr/bin/env bash
# The release archive as a user gets it: packed by scripts/dist.sh (what `make dist` runs;
# the CTest fixture dist.pack packs it once for every release test), unpacked into a fresh
# folder on C: of each prefix, checked against its SHA256SUMS, and
# `qordex status` run from the unpacked folder: x86 and x64 in the 64-bit prefix, x86 in
# the 32-bit one. Each run must end with 0 and list every item and the multi-OS line. Every
# page the README links (read from it now) must be in the archive, as the source has it.
#   dist_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
testbed=$1 testbed_dir=$2 source=$3 build=$4
. "$source/tests/release/release_lib.sh"

version=$(cat "$build/generated/version.txt")
top=TarnikS1-$version
zip=$build/dist/$top.zip
[ -f "$zip" ] || fail "no archive $zip (scripts/dist.sh packs it)"

# What the archive holds, exactly.
expected=$(printf "$top/%s\n" CHANGES README.md SHA256SUMS "$top-x64.msi" "$top-x86.msi" \
  $(cd "$source" && ls docs/*.md docs/*.png) \
  sdk/include/TarnikS1.h sdk/lib/x64/TarnikS1.lib sdk/lib/x64/libTarnikS1.dll.a \
  sdk/lib/x64/kernel32.lib sdk/lib/x64/seh.lib sdk/lib/x86/kernel32.lib sdk/lib/x86/seh.lib \
  sdk/lib/x86/TarnikS1.lib sdk/lib/x86/libTarnikS1.dll.a sdk/pascal/TarnikS1.pas \
  sdk/samples/TarnikHost.dpr sdk/samples/tarnik_host.c \
  sdk/advice/TarnikS1.advice.json sdk/advice/TarnikS1.advice.schema.json \
  x64/TarnikS1.dll x64/qordex.exe x64/qordexw.exe x86/TarnikS1.dll x86/qordex.exe x86/qordexw.exe | LC_ALL=C sort)
listed=$(unzip -Z1 "$zip" | grep -v '/$' | LC_ALL=C sort)
[ "$listed" = "$expected" ] || fail "archive holds:"$'\n'"$listed"

# The manuals the README sends the reader to.
pages=$(linked_pages "$source")
[ -n "$pages" ] || fail "found no page that README.md links"
while read -r page; do
  unzip -p "$zip" "$top/$page" 2>/dev/null | cmp -s - "$source/$page" ||
    fail "README.md links $page, which the archive does not hold as the source has it"
done <<<"$pages"
echo "ok: the archive holds every page the README links: "$pages

# Each folder holds the modules of its own machine (PE machine field, hex), and none has a
# time in its header (the release is the same bytes whenever it is built).
pe_header() { od -An -tu4 -j60 -N4 "$1" | tr -d ' '; }
pe_machine() { od -An -tx2 -j$(($(pe_header "$1") + 4)) -N2 "$1" | tr -d ' '; }
pe_stamp() { od -An -tu4 -j$(($(pe_header "$1") + 8)) -N4 "$1" | tr -d ' '; }
check_machines() {  # FOLDER
  local bits module machine want
  for bits in x86:014c x64:8664; do
    want=${bits#*:} bits=${bits%%:*}
    for module in TarnikS1.dll qordex.exe qordexw.exe; do
      machine=$(pe_machine "$1/$top/$bits/$module")
      [ "$machine" = "$want" ] || fail "$bits/$module is for machine $machine, not $want"
      [ "$(pe_stamp "$1/$top/$bits/$module")" = 0 ] || fail "$bits/$module has a time in its PE header"
    done
  done
}

# The lines `qordex status` prints for the catalogue, item by item, as LABEL CATEGORY.
status_labels=$(for i in 1.1 1.2 1.3 1.4 1.5 1.6; do echo "$i system"; done
  for i in 2.2 2.4 2.5 2.6 2.7; do echo "$i desktop"; done
  for i in 3.1 3.2 3.3 3.4 3.5 3.6; do echo "$i service"; done
  for i in 4.1 4.2 4.3 4.4 4.5 4.6; do echo "$i network"; done)

check_status() {  # ARCH BUILD FOLDER
  local arch=$1 bits=$2 folder=$3 out rc=0
  out=$("$testbed" "$testbed_dir" run "$arch" default "$folder/$top/$bits/qordex.exe" status 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || fail "$bits qordex status in $arch ended with $rc: $out"
  out=$(printf '%s\n' "$out" | tr -d '\r')
  local labels
  labels=$(printf '%s\n' "$out" | grep -E '^[0-9]+\.[0-9]+ ' | awk '{print $1, $2}')
  [ "$labels" = "$status_labels" ] || fail "$bits qordex status in $arch listed:"$'\n'"$out"
  printf '%s\n' "$out" | grep -E '^[0-9]+\.[0-9]+ ' | grep -vqE ' (needs optimizing|optimized|not acted on by this Windows|not checked by this Windows) ' &&
    fail "$bits qordex status in $arch: an item line without its answer:"$'\n'"$out"
  printf '%s\n' "$out" | grep -qxE 'multi-OS: (yes|no)' || fail "$bits qordex status in $arch: no multi-OS line"
  echo "ok: $bits qordex status in $arch"
}

for arch in win64 win32; do
  folder=$(mktemp -d "$testbed_dir/$arch/drive_c/unpacked.XXXXXX")
  unpacked+=("$folder")
  unzip -q "$zip" -d "$folder"
  (cd "$folder/$top" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match in $arch"
  check_machines "$folder"
  check_status "$arch" x86 "$folder"
  if [ "$arch" = win64 ]; then check_status "$arch" x64 "$folder"; fi
done
echo "ok: $zip"
