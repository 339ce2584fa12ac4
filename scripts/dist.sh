#!/usr/bin/env bash
# Packs the release archive from a built tree:
#   scripts/dist.sh BUILD [OUT]
# OUT (default BUILD/dist) receives TarnikS1-VERSION.zip, which holds one folder,
# TarnikS1-VERSION/, with
#   x86/TarnikS1.dll, x86/qordex.exe   for 32-bit hosts (BUILD/bin)
#   x64/TarnikS1.dll, x64/qordex.exe   for 64-bit hosts (BUILD/bin64)
#   TarnikS1-VERSION-x86.msi, TarnikS1-VERSION-x64.msi   the Windows Installer packages
#   sdk/                               what a host binds the DLL with (see docs/release.md)
#   README.md, CHANGES, docs/*.md      the manuals: every page of docs/, which the README links
#   SHA256SUMS                         (SHA256SUMS lists every other file,
#                                      as sha256sum -c reads it; its header says whether signed)
# and, beside the zip, the two packages once more for deployment tools.
# The modules are stripped of their symbol tables; exports and resources stay.
# With SIGN_CERT=FILE and SIGN_KEY=FILE (PEM) every module and both packages carry an
# Authenticode signature (SHA-256) before the checksums are taken.
set -euo pipefail

build=$(cd "$1" && pwd)
out=${2:-$build/dist}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(cat "$build/generated/version.txt")
name=TarnikS1-$version

# The change list must speak of the version it ships with.
if ! grep -q "^${version//./\\.}\b" "$source/CHANGES"; then
  echo "dist: CHANGES has no entry for $version" >&2
  exit 1
fi
if [ -n "${SIGN_CERT:-}${SIGN_KEY:-}" ] && { [ ! -f "${SIGN_CERT:-}" ] || [ ! -f "${SIGN_KEY:-}" ]; }; then
  echo "dist: signing needs both SIGN_CERT and SIGN_KEY as files" >&2
  exit 1
fi

# The time of every file and package is the last commit's (zip dates start in 1980).
stamp=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH=$stamp

# Signs FILE in place; the signing time is the stamp, so the same inputs sign the same.
sign() {
  [ -n "${SIGN_CERT:-}" ] || return 0
  osslsigncode sign -certs "$SIGN_CERT" -key "$SIGN_KEY" -h sha256 -n TarnikS1 \
    -time "$stamp" -in "$1" -out "$1.signed" >/dev/null
  mv -f "$1.signed" "$1"
}

stage=$out/stage
rm -rf "$stage" "$out/$name.zip" "$out/$name"-*.msi
top=$stage/$name
mkdir -p "$top/x86" "$top/x64"
# strip writes the time of day into the PE header unless given one: the modules keep the
# linker's zero.
for module in TarnikS1.dll qordex.exe qordexw.exe; do
  SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip -o "$top/x86/$module" "$build/bin/$module"
  SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$top/x64/$module" "$build/bin64/$module"
  sign "$top/x86/$module"
  sign "$top/x64/$module"
done
mkdir -p "$top/docs"
cp "$source/README.md" "$source/CHANGES" "$top/"
cp "$source"/docs/*.md "$source"/docs/*.png "$top/docs/"

# The SDK. The import libraries come from the DLL's own export table: on x86 each name
# is listed as the compiler decorates a stdcall call (QordexOpti@8) and imported by its
# undecorated name (-k); on x64 there is no decoration.
sdk=$top/sdk
mkdir -p "$sdk/include" "$sdk/lib/x86" "$sdk/lib/x64" "$sdk/pascal" "$sdk/samples" "$sdk/advice"
cp "$source/TarnikS1/TarnikS1.h" "$sdk/include/"
cp "$source/sdk/TarnikS1.pas" "$sdk/pascal/"
cp "$source/sdk/samples/tarnik_host.c" "$source/sdk/samples/TarnikHost.dpr" "$sdk/samples/"
# The advice qordex explain shows, for a host to show it too (make catalogue writes it).
cp "$source/sdk/advice/TarnikS1.advice.json" "$source/sdk/advice/TarnikS1.advice.schema.json" "$sdk/advice/"
defs=$(mktemp -d)
trap 'rm -rf "$defs"' EXIT
sed -nE '/^(LIBRARY|EXPORTS)/p; s/^ *[A-Za-z]+ = ([A-Za-z]+@[0-9]+) (@[0-9]+)$/  \1 \2/p' \
  "$source/TarnikS1/TarnikS1.def" > "$defs/x86.def"
sed -E 's/@[0-9]+ @/ @/' "$defs/x86.def" > "$defs/x64.def"
llvm-dlltool -m i386 -k -d "$defs/x86.def" -l "$sdk/lib/x86/TarnikS1.lib"
llvm-dlltool -m i386:x86-64 -d "$defs/x64.def" -l "$sdk/lib/x64/TarnikS1.lib"
# A host linked by lld-link without a C runtime (/nodefaultlib) needs the system's imports too:
# kernel32.lib with every kernel32 export that mingw-w64's import library lists, and seh.lib
# with the structured exception handler that __try/__except code calls (msvcrt.dll's
# _except_handler3 on x86, __C_specific_handler on x64).
# MINGW SYMBOL_PREFIX: the kernel32 exports of mingw-w64's import library, as a .def lists
# them (x86 symbols carry the C underscore, x64 ones do not).
imports() {
  echo "LIBRARY kernel32.dll"
  echo "EXPORTS"
  "$1-nm" "/usr/$1/lib/libkernel32.a" | sed -nE "s/^[0-9a-f]+ I __imp_$2(.+)\$/  \\1/p" | LC_ALL=C sort -u
}
imports i686-w64-mingw32 _ > "$defs/kernel32.x86.def"
imports x86_64-w64-mingw32 "" > "$defs/kernel32.x64.def"
llvm-dlltool -m i386 -k -d "$defs/kernel32.x86.def" -l "$sdk/lib/x86/kernel32.lib"
llvm-dlltool -m i386:x86-64 -d "$defs/kernel32.x64.def" -l "$sdk/lib/x64/kernel32.lib"
printf 'LIBRARY msvcrt.dll\nEXPORTS\n  _except_handler3\n' > "$defs/seh.x86.def"
printf 'LIBRARY msvcrt.dll\nEXPORTS\n  __C_specific_handler\n' > "$defs/seh.x64.def"
llvm-dlltool -m i386 -d "$defs/seh.x86.def" -l "$sdk/lib/x86/seh.lib"
llvm-dlltool -m i386:x86-64 -d "$defs/seh.x64.def" -l "$sdk/lib/x64/seh.lib"
# GNU dlltool names the archive's members after its output file: it runs in the target folder.
(cd "$sdk/lib/x86" && i686-w64-mingw32-dlltool --deterministic-libraries -k -d "$defs/x86.def" -l libTarnikS1.dll.a)
(cd "$sdk/lib/x64" && x86_64-w64-mingw32-dlltool --deterministic-libraries -d "$defs/x64.def" -l libTarnikS1.dll.a)

# The packages take the files' times, so those are fixed first.
find "$top" -exec touch -h -d @"$stamp" {} +
for arch in x86 x64; do
  "$source/scripts/msi.sh" "$top" "$arch" "$version" "$top/$name-$arch.msi"
  sign "$top/$name-$arch.msi"
done

if [ -n "${SIGN_CERT:-}" ]; then
  note="# Signed: every module and package carries an Authenticode signature (SHA-256)."
else
  note="# Unsigned: no module or package of this release carries a signature."
fi
(cd "$top" && { echo "$note"; find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort |
  xargs sha256sum; } > SHA256SUMS)

# The archive keeps each file's mode: fixed here, not left to the checkout's umask.
find "$top" -type d -exec chmod 755 {} +
find "$top" -type f -exec chmod 644 {} +
chmod 755 "$top"/x86/* "$top"/x64/*

# The same inputs give the same archive: fixed times, no extra attributes, a fixed order.
find "$top" -exec touch -h -d @"$stamp" {} +
(cd "$stage" && TZ=UTC find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$out/$name.zip")
cp -p "$top/$name"-*.msi "$out/"
rm -rf "$stage"
echo "$out/$name.zip"
