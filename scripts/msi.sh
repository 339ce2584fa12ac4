#!/usr/bin/env bash
# Builds the Windows Installer package of one machine from a release folder:
#   scripts/msi.sh RELEASE ARCH VERSION OUT
# RELEASE holds ARCH/TarnikS1.dll, ARCH/qordex.exe, README.md and CHANGES; ARCH is x86 or x64.
# The same inputs give the same bytes: every code is derived from fixed names (the product
# and package codes from the version and machine), and the package's times are
# SOURCE_DATE_EPOCH (default 1980-01-01), the files' own times those of RELEASE.
set -euo pipefail

release=$1 arch=$2 version=$3 out=$4
source=$(cd "$(dirname "$0")/.." && pwd)
stamp=${SOURCE_DATE_EPOCH:-315532800}

case "$arch" in
  x86) template="Intel;1033" ;;
  x64) template="x64;1033" ;;
  *) echo "msi: unknown machine $arch" >&2; exit 2 ;;
esac

# A GUID derived from a name (the first 128 bits of its SHA-256, marked as name-based).
guid() {
  local h
  h=$(printf 'TarnikS1 %s' "$1" | sha256sum | cut -c1-32 | tr a-f A-F)
  echo "${h:0:8}-${h:8:4}-5${h:13:3}-8${h:17:3}-${h:20:12}"
}

# wixl takes the time of day for the package's dates; faketime holds it at the stamp, read as
# UTC so that the time zone of the build changes nothing.
at() { TZ=UTC faketime -f "@$(date -u -d "@$stamp" '+%Y-%m-%d %H:%M:%S')" "$@"; }

# wixl reads sources by paths relative to the .wxs file's folder.
release=$(realpath --relative-to="$source/packaging" "$release")

# The upgrade code never changes: every version of one machine's package replaces another.
at wixl -a "$arch" -o "$out" \
  -D Arch="$arch" -D Version="$version" \
  -D ModuleDir="$release/$arch" -D DocDir="$release" \
  -D UpgradeCode="$(guid "upgrade $arch")" \
  -D ProductCode="$(guid "product $arch $version")" \
  -D LibraryGuid="$(guid "component library $arch")" \
  -D ToolGuid="$(guid "component tool $arch")" \
  -D DocsGuid="$(guid "component docs $arch")" \
  -D PathGuid="$(guid "component path $arch")" \
  "$source/packaging/TarnikS1.wxs"

# wixl writes no Environment table and a package code of chance: both are set here. The
# PATH entry ("=-*": set on install, removed on uninstall, system-wide) appends the folder.
at msibuild "$out" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)" \
  -s "TarnikS1 $version ($arch)" TarnikS1 "$template" "{$(guid "package $arch $version")}"
