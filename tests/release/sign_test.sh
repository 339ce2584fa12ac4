#!/usr/bin/env bash
# A signed release: a throwaway code-signing certificate made by openssl, the release packed
# with it (SIGN_CERT, SIGN_KEY, as `make dist` passes them), every module and both packages
# checked with `osslsigncode verify` against that certificate, SHA256SUMS's header saying
# signed and matching, and the signed modules loading and answering: each folder's signed
# qordex status under Wine. Without the pair, the archive packed for the other tests says
# unsigned and carries no signature. The signed and the unsigned package of each machine are
# of one version and differ in their modules: their package codes (msiinfo suminfo) differ,
# so Windows Installer never takes one for the other; and over the unsigned x64 package the
# signed one's files come in with REINSTALL=ALL REINSTALLMODE=vomus, as docs/release.md says.
#   sign_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
TESTBED=$1 TESTBED_DIR=$2 source=$3 build=$4
version=$(cat "$build/generated/version.txt")
TOP=TarnikS1-$version
. "$source/tests/release/release_lib.sh"

keys=$(mktemp -d)
trap 'rm -rf "$keys" "${unpacked[@]}"' EXIT
make_signer "$keys"

signable=(x86/TarnikS1.dll x86/qordex.exe x64/TarnikS1.dll x64/qordex.exe "$TOP-x86.msi" "$TOP-x64.msi")

# The unsigned archive of the other tests.
ZIP=$build/dist/$TOP.zip
unpack win64
head -n1 "$release/SHA256SUMS" | grep -q '^# Unsigned' || fail "the unsigned SHA256SUMS does not say so"
for f in "${signable[@]}"; do
  osslsigncode verify -CAfile "$keys/cert.pem" -in "$release/$f" >/dev/null 2>&1 && fail "unsigned $f verifies"
done

ZIP=$(SIGN_CERT="$keys/cert.pem" SIGN_KEY="$keys/key.pem" "$source/scripts/dist.sh" "$build" "$build/dist-signed")
unpack win64
(cd "$release" && sha256sum --quiet -c SHA256SUMS) || fail "the signed SHA256SUMS does not match"
head -n1 "$release/SHA256SUMS" | grep -q '^# Signed' || fail "the signed SHA256SUMS does not say so"
for f in "${signable[@]}"; do
  out=$(osslsigncode verify -CAfile "$keys/cert.pem" -in "$release/$f" 2>&1) || fail "$f does not verify:"$'\n'"$out"
  printf '%s\n' "$out" | grep -q 'Message digest algorithm *: SHA256' || fail "$f is not signed with SHA-256:"$'\n'"$out"
done
echo "ok: every module and package verifies"
unsigned=$build/dist
package_code() { msiinfo suminfo "$1" | sed -nE 's/^Revision number \(UUID\): //p'; }
for bits in x86 x64; do
  a=$(package_code "$unsigned/$TOP-$bits.msi") b=$(package_code "$release/$TOP-$bits.msi")
  [ -n "$a" ] && [ "$a" != "$b" ] || fail "$bits: the unsigned and the signed package share the package code $a"
  echo "ok: $bits package codes: unsigned $a, signed $b"
done
# msiexec ARG...: Wine's msiexec in the 64-bit prefix, in the signed release's folder.
msiexec() { (cd "$release" && WINEPREFIX="$TESTBED_DIR/win64" WINEDEBUG=-all wine msiexec "$@" </dev/null >/dev/null 2>&1); }
installed_tool="$TESTBED_DIR/win64/drive_c/Program Files/TarnikS1/qordex.exe"
cp "$unsigned/$TOP-x64.msi" "$release/unsigned.msi"
msiexec /x unsigned.msi /qn || true
msiexec /i unsigned.msi /qn || fail "the unsigned x64 package did not install"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$installed_tool" >/dev/null 2>&1 && fail "the unsigned package installed a signed qordex.exe"
msiexec /i "$TOP-x64.msi" /qn REINSTALL=ALL REINSTALLMODE=vomus || fail "the signed x64 package over the unsigned one ended with $?"
osslsigncode verify -CAfile "$keys/cert.pem" -in "$installed_tool" >/dev/null 2>&1 || fail "over the unsigned package, the signed one left an unsigned qordex.exe"
msiexec /x "$TOP-x64.msi" /qn || fail "the signed x64 package did not uninstall"
[ ! -e "$installed_tool" ] || fail "the uninstall left $installed_tool"
echo "ok: over the unsigned x64 package the signed one, with REINSTALL=ALL REINSTALLMODE=vomus, installs its signed files"
for bits in x86 x64; do
  out=$(run win64 "$release/$bits/qordex.exe" status) || fail "signed $bits qordex status ended with $?: $out"
  [ -n "$(printf '%s\n' "$out" | checked_states)" ] || fail "signed $bits qordex status:"$'\n'"$out"
  echo "ok: the signed $bits DLL loads and answers"
done
rm -rf "$build/dist-signed"
