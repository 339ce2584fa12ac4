#!/usr/bin/env bash
# Packs the release archive from a built tree:
#   scripts/dist.sh BUILD
# BUILD/dist/TarnikS1-VERSION.zip holds one folder, TarnikS1-VERSION/, with
#   x86/TarnikS1.dll, x86/qordex.exe   for 32-bit hosts (BUILD/bin)
#   x64/TarnikS1.dll, x64/qordex.exe   for 64-bit hosts (BUILD/bin64)
#   README.md, CHANGES, SHA256SUMS     (SHA256SUMS lists every other file, as sha256sum -c reads it)
# The modules are stripped of their symbol tables; exports and resources stay.
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
version=$(cat "$build/generated/version.txt")
name=TarnikS1-$version

# The change list must speak of the version it ships with.
if ! grep -q "^${version//./\\.}\b" "$source/CHANGES"; then
  echo "dist: CHANGES has no entry for $version" >&2
  exit 1
fi

stage=$build/dist/stage
rm -rf "$stage" "$build/dist/$name.zip"
mkdir -p "$stage/$name/x86" "$stage/$name/x64"
# strip writes the time of day into the PE header unless given one: the modules keep the
# linker's zero.
for module in TarnikS1.dll qordex.exe; do
  SOURCE_DATE_EPOCH=0 i686-w64-mingw32-strip -o "$stage/$name/x86/$module" "$build/bin/$module"
  SOURCE_DATE_EPOCH=0 x86_64-w64-mingw32-strip -o "$stage/$name/x64/$module" "$build/bin64/$module"
done
cp "$source/README.md" "$source/CHANGES" "$stage/$name/"
(cd "$stage/$name" && sha256sum x86/TarnikS1.dll x86/qordex.exe x64/TarnikS1.dll x64/qordex.exe README.md CHANGES > SHA256SUMS)

# The archive keeps each file's mode: fixed here, not left to the checkout's umask.
find "$stage/$name" -type d -exec chmod 755 {} +
find "$stage/$name" -type f -exec chmod 644 {} +
chmod 755 "$stage/$name"/x86/* "$stage/$name"/x64/*

# The same inputs give the same archive: fixed times, no extra attributes, a fixed order.
# The time is the last commit's (zip dates start in 1980).
stamp=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$stage/$name" -exec touch -h -d @"$stamp" {} +
(cd "$stage" && TZ=UTC find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -D -@ "$build/dist/$name.zip")
rm -rf "$stage"
echo "$build/dist/$name.zip"
