#!/usr/bin/env bash
# Builds the Windows Installer package of one machine from a release folder:
#   scripts/msi.sh RELEASE ARCH VERSION OUT
# RELEASE holds ARCH/TarnikS1.dll, ARCH/qordex.exe, ARCH/qordexw.exe, README.md, CHANGES and the
# manuals docs/*.md with their pictures docs/*.png; ARCH is x86 or x64. The same inputs give the same bytes: the upgrade, product and
# component codes are derived from fixed names (the product code from the version and
# machine), the package code from the package's own bytes, and the package's times are
# SOURCE_DATE_EPOCH (default 1980-01-01), the files' own times those of RELEASE.
set -euo pipefail

release=$1 arch=$2 version=$3 out=$4
source=$(cd "$(dirname "$0")/.." && pwd)
stamp=${SOURCE_DATE_EPOCH:-315532800}
# The summary's author, as the package's Manufacturer names the publisher.
publisher=$(sed -nE 's/.*<\?define Publisher = "([^"]*)" \?>.*/\1/p' "$source/packaging/TarnikS1.wxs")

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

# The manuals: one component in INSTALLDIR\docs with every page of the release's docs/,
# written as a fragment in a scratch folder (wixl has no loop over files). An upgrade removes
# the older version before it installs (RemoveExistingProducts comes early), so a later
# version's component may hold other pages.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Fragment><DirectoryRef Id="DOCSDIR">'
  echo "  <Component Id=\"Manuals\" Guid=\"$(guid "component manuals $arch")\" Win64=\"$([ "$arch" = x64 ] && echo yes || echo no)\">"
  keypath=' KeyPath="yes"'
  for page in $(cd "$source/packaging/$release/docs" && LC_ALL=C ls -- *.md *.png); do
    echo "    <File Id=\"doc_${page//[^A-Za-z0-9_.]/_}\" Name=\"$page\" Source=\"$release/docs/$page\"$keypath/>"
    keypath=
  done
  echo '    <RemoveFolder Id="RemoveDocsDir" On="uninstall"/>'
  echo '  </Component>'
  echo '</DirectoryRef></Fragment></Wix>'
} > "$work/manuals.wxs"

# The upgrade code never changes: every version of one machine's package replaces another.
at wixl -a "$arch" -o "$out" \
  -D Arch="$arch" -D Version="$version" \
  -D ModuleDir="$release/$arch" -D DocDir="$release" \
  -D UpgradeCode="$(guid "upgrade $arch")" \
  -D ProductCode="$(guid "product $arch $version")" \
  -D LibraryGuid="$(guid "component library $arch")" \
  -D ToolGuid="$(guid "component tool $arch")" \
  -D WindowGuid="$(guid "component window $arch")" \
  -D DocsGuid="$(guid "component docs $arch")" \
  -D PathGuid="$(guid "component path $arch")" \
  "$source/packaging/TarnikS1.wxs" "$work/manuals.wxs"

# wixl writes no Environment table, no feature conditions and a package code of chance: they
# are set here. The PATH entry ("=-*": set on install, removed on uninstall, system-wide)
# appends the folder. ToolOnPath's condition installs it (level 1) when the version being
# replaced had it (TOOLONPATHINSTALLED, the value its component leaves in the registry).
# The package code is first a fixed placeholder, then the name-based GUID of the package's
# bytes with it: every table, stream and file inside, so two packages that differ in
# anything (a signed module, a page, a version) have different package codes, and the same
# inputs the same one.
at msibuild "$out" \
  -q 'CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)' \
  -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PATH', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q 'CREATE TABLE `Condition` (`Feature_` CHAR(38) NOT NULL, `Level` SHORT NOT NULL, `Condition` CHAR(255) PRIMARY KEY `Feature_`, `Level`)' \
  -q "INSERT INTO \`Condition\` (\`Feature_\`, \`Level\`, \`Condition\`) VALUES ('ToolOnPath', 1, 'TOOLONPATHINSTALLED')" \
  -s "TarnikS1 $version ($arch)" "$publisher" "$template" "{00000000-0000-0000-0000-000000000000}"
at msibuild "$out" \
  -s "TarnikS1 $version ($arch)" "$publisher" "$template" "{$(guid "package $(sha256sum <"$out" | cut -c1-64)")}"
