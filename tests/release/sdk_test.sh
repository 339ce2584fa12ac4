#!/usr/bin/env bash
# The SDK as a host vendor gets it: the samples are built from the unpacked archive's sdk/
# alone and run beside the release's DLL, for each machine:
#   - the C host with mingw and libTarnikS1.dll.a;
#   - the C host with clang (the MSVC target, so the library's error is caught in __except)
#     and lld-link, with TarnikS1.lib and the SDK's kernel32.lib and seh.lib: no C runtime;
#   - the Pascal host with Free Pascal and TarnikS1.pas.
# Each host's checks must answer as that folder's `qordex status` does; the cycle of one item
# must end optimized after its apply; and with "ProgramFilesDir" as REG_DWORD in the DLL's
# own registry view every host must show the library's error text (put back afterwards).
# The advice table (sdk/advice/) must be valid by its schema and say, for every item, what that
# folder's `qordex explain --json` says: the same entry, and for the family of the prefix's
# Windows the same recommendation.
#   sdk_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
TESTBED=$1 TESTBED_DIR=$2 source=$3 build=$4
version=$(cat "$build/generated/version.txt")
TOP=TarnikS1-$version ZIP=$build/dist/$TOP.zip
. "$source/tests/release/release_lib.sh"

ppc386=$build/fpc/bin/ppc386
[ -x "$ppc386" ] || fail "no Free Pascal for Windows hosts in $build/fpc (scripts/fpc-cross.sh)"

# build_hosts FOLDER MACHINE: the three hosts, into the machine's folder beside its DLL.
build_hosts() {
  local top=$1 bits=$2 sdk=$1/sdk out=$1/$2 work
  work=$(mktemp -d "$top/build.XXXXXX")
  local gcc target define entry fpc fpcunits
  if [ "$bits" = x86 ]; then
    gcc=i686-w64-mingw32-gcc target=i686-pc-windows-msvc define=_X86_ entry=HostMain
    fpc=("$ppc386" -Twin32 -Pi386) fpcunits=$build/fpc/units/i386-win32
  else
    gcc=x86_64-w64-mingw32-gcc target=x86_64-pc-windows-msvc define=_AMD64_ entry=HostMain
    fpc=(ppcx64 -Twin64 -Px86_64) fpcunits=$build/fpc/units/x86_64-win64
  fi
  "$gcc" -O2 -Wall -Wextra -Werror -I"$sdk/include" "$sdk/samples/tarnik_host.c" \
    -L"$sdk/lib/$bits" -lTarnikS1 -o "$out/host_mingw.exe" || fail "$bits: mingw build of the C host"
  # The mingw headers serve the MSVC target once told the machine and that GNU C is spoken.
  clang --target=$target -fgnuc-version=4.2.1 -D$define -O2 -Wall -Werror -isystem "/usr/${gcc%-gcc}/include" \
    -I"$sdk/include" -c "$sdk/samples/tarnik_host.c" -o "$work/host.obj" || fail "$bits: clang build of the C host"
  lld-link /nologo /nodefaultlib /entry:$entry /subsystem:console /out:"$out/host_lld.exe" \
    "$work/host.obj" "$sdk/lib/$bits/TarnikS1.lib" "$sdk/lib/$bits/kernel32.lib" "$sdk/lib/$bits/seh.lib" ||
    fail "$bits: lld-link of the C host"
  "${fpc[@]}" -n -O2 -Fu"$fpcunits" -Fu"$sdk/pascal" -FU"$work" -FE"$out" -o"$out/host_pascal.exe" \
    "$sdk/samples/TarnikHost.dpr" >"$work/fpc.log" 2>&1 || { cat "$work/fpc.log" >&2; fail "$bits: Free Pascal build of the Pascal host"; }
  rm -rf "$work"
}

hosts=(host_mingw host_lld host_pascal)

# check_answers ARCH FOLDER MACHINE
check_answers() {
  local arch=$1 out=$2/$3 bits=$3 want got host item
  for host in "${hosts[@]}"; do
    # Asked afresh for each host: the previous host's cycle leaves item 2.2 restored.
    want=$(run "$arch" "$out/qordex.exe" status | checked_states) || fail "$bits qordex status in $arch"
    [ -n "$want" ] || fail "$bits qordex status in $arch checked no item"
    got=$(run "$arch" "$out/$host.exe") || fail "$bits $host in $arch ended with $?: $got"
    while read -r item state; do
      printf '%s\n' "$got" | grep -qxF "$item $state" || fail "$bits $host in $arch: $item is not \"$state\" as qordex says:"$'\n'"$got"
    done <<<"$want"
    printf '%s\n' "$got" | grep -qxE 'multi-OS: (yes|no)' || fail "$bits $host in $arch: no multi-OS line"
    [ "$(printf '%s\n' "$got" | grep -c ' \(needs optimizing\|optimized\)$')" -eq 28 ] ||
      fail "$bits $host in $arch: not 28 item lines:"$'\n'"$got"
    # An item the library acts on under this Windows: optimized once applied, and restore
    # runs through. Desktop item 2 is a user value, which every Windows version acts on.
    got=$(run "$arch" "$out/$host.exe" 2.2) || fail "$bits $host 2.2 in $arch ended with $?: $got"
    [ "$(printf '%s\n' "$got" | sed -n 2,4p)" = $'2.2 apply\n2.2 check optimized\n2.2 restore' ] ||
      fail "$bits $host 2.2 in $arch:"$'\n'"$got"
    echo "ok: $bits $host in $arch answers as qordex status"
  done
}

# check_error ARCH FOLDER MACHINE VIEW: VIEW is the reg flag of the DLL's own view, or empty.
check_error() {
  local arch=$1 out=$2/$3 bits=$3 view=$4 key='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion' original got rc host
  local reg=(env WINEPREFIX="$TESTBED_DIR/$arch" WINEDEBUG=-all wine reg)
  original=$("${reg[@]}" query "$key" /v ProgramFilesDir $view | tr -d '\r' | sed -nE 's/^ +ProgramFilesDir +REG_SZ +//p')
  [ -n "$original" ] || fail "$arch: no ProgramFilesDir string to start from"
  trap '"${reg[@]}" add "$key" /v ProgramFilesDir /t REG_SZ /d "$original" /f $view >/dev/null; rm -rf "${unpacked[@]}"' EXIT
  "${reg[@]}" add "$key" /v ProgramFilesDir /t REG_DWORD /d 1 /f $view >/dev/null
  for host in "${hosts[@]}"; do
    rc=0; got=$(run "$arch" "$out/$host.exe" 2.2) || rc=$?
    [ "$rc" -eq 3 ] || fail "$bits $host in $arch with a bad ProgramFilesDir ended with $rc: $got"
    printf '%s\n' "$got" | grep -qF "error 0xE0545331: Invalid data type for 'ProgramFilesDir'" ||
      fail "$bits $host in $arch did not show the library's error:"$'\n'"$got"
    echo "ok: $bits $host in $arch shows the library's error"
  done
  "${reg[@]}" add "$key" /v ProgramFilesDir /t REG_SZ /d "$original" /f $view >/dev/null
  trap 'rm -rf "${unpacked[@]}"' EXIT
}

# check_advice ARCH FOLDER MACHINE
check_advice() {
  local arch=$1 out=$2/$3 bits=$3 explained
  explained=$(run "$arch" "$out/qordex.exe" explain --json all) || fail "$bits qordex explain in $arch"
  printf '%s\n' "$explained" | /usr/bin/python3 -c '
import json, sys, jsonschema
table = json.load(open(sys.argv[1], encoding="utf-8"))
jsonschema.validate(table, json.load(open(sys.argv[2], encoding="utf-8")))
explained = json.load(sys.stdin)["items"]
ids = [i["id"] for i in table["items"]]
if ids != [i["id"] for i in explained]:
    sys.exit("the table names items %s, explain %s" % (ids, [i["id"] for i in explained]))
for entry, shown in zip(table["items"], explained):
    advice = shown.pop("advice")
    if entry != shown:
        sys.exit("item %s: the table and explain differ" % entry["id"])
    if not advice["known"] or entry["verdicts"][advice["family"]]["recommendation"] != advice["recommendation"]:
        sys.exit("item %s: explain recommends %s on %s, the table %s" % (entry["id"], advice["recommendation"], advice["family"],
                 entry["verdicts"].get(advice["family"] or "", {}).get("recommendation")))
' "$2/sdk/advice/TarnikS1.advice.json" "$2/sdk/advice/TarnikS1.advice.schema.json" ||
    fail "$bits in $arch: the SDK's advice table is not what qordex explain shows"
  echo "ok: $bits in $arch: the SDK's advice table is what qordex explain shows"
}

for arch in win64 win32; do
  unpack "$arch"
  top=$release
  check_advice "$arch" "$top" x86
  build_hosts "$top" x86
  check_answers "$arch" "$top" x86
  if [ "$arch" = win64 ]; then
    check_error "$arch" "$top" x86 /reg:32
    build_hosts "$top" x64
    check_answers "$arch" "$top" x64
    check_error "$arch" "$top" x64 /reg:64
  else
    check_error "$arch" "$top" x86 ""
  fi
done
echo "ok: the SDK's hosts"
