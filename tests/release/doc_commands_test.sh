#!/usr/bin/env bash
# The manuals' commands as a reader runs them: every fenced command block of every page the
# release carries (docs/*.md), read from the page now, runs in a signed release unpacked on
# C: of the 64-bit prefix, with nothing else but what the page says.
#   ```sh    a shell on Debian, in the release folder; a block whose first line is
#            "# in the project's source tree" runs in the source tree instead. Its
#            `apt-get install` lines are checked, not run (a test downloads nothing): each
#            package they name must be installed, which apt-get install --simulate shows.
#   ```bat   Windows' command prompt in the release folder: Wine's cmd in the prefix, one
#            line at a time. Visual C++'s cl and the Windows SDK's signtool, which Wine has
#            not, are named as not run; any other program must run and end with 0.
# Blocks of other languages (c, pascal, powershell, yaml) are fragments, not commands.
# "VERSION" stands for the release's version. HOME is a fresh folder whose fpc-win is the
# build tree, so `scripts/fpc-cross.sh ~/fpc-win` finds the Free Pascal for Windows that
# make test built (it does nothing then). Every program the blocks built beside a DLL must
# then run there and cycle an item. docs/release.md must hold no unfenced (indented) block,
# so that none of its commands escapes the test.
#   doc_commands_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
TESTBED=$1 TESTBED_DIR=$2 source=$3 build=$4
version=$(cat "$build/generated/version.txt")
TOP=TarnikS1-$version
. "$source/tests/release/release_lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work" "${unpacked[@]}" "$build/dist-docs"' EXIT

# blocks PAGE: writes each fenced block of PAGE to $work/blocks/NNN.LANG (the fence's
# indentation taken off), in page order.
blocks() {
  rm -rf "$work/blocks" && mkdir -p "$work/blocks"
  awk -v dir="$work/blocks" '
    !inside && /^ *```[A-Za-z]*$/ {
      indent = match($0, /```/) - 1; lang = substr($0, indent + 4); if (lang == "") lang = "none"
      file = sprintf("%s/%03d.%s", dir, ++n, lang); inside = 1; printf "" > file; next }
    inside && /^ *```$/ { inside = 0; close(file); next }
    inside { print substr($0, indent + 1) > file }' "$1"
}

# The page must fence every block it shows.
indented=$(awk 'prev == "" && /^    [^ ]/ && !inside { print NR ": " $0 } /^ *```/ { inside = !inside } { prev = $0 }' "$source/docs/release.md")
[ -z "$indented" ] || fail "docs/release.md shows an unfenced block (fence it with its language):"$'\n'"$indented"

# A signed release, as the page's signature check needs, and the signer's certificate as
# ca.pem in its folder.
make_signer "$work"
ZIP=$(SIGN_CERT="$work/cert.pem" SIGN_KEY="$work/key.pem" "$source/scripts/dist.sh" "$build" "$build/dist-docs")
unpack win64
cp "$work/cert.pem" "$release/ca.pem"
mkdir -p "$work/home"
ln -s "$build" "$work/home/fpc-win"

# run_sh BLOCK: the block's commands in bash -e, its apt-get install lines checked.
run_sh() {
  local block=$1 dir=$release line packages missing
  [ "$(head -n1 "$block")" != "# in the project's source tree" ] || dir=$source
  : > "$work/script.sh"
  while IFS= read -r line; do
    if [[ $line =~ ^(sudo\ )?apt-get\ install\ (.*)$ ]]; then
      packages=${BASH_REMATCH[2]}
      missing=$(apt-get install --simulate $packages 2>&1 | sed -nE 's/^Inst ([^ ]+).*/\1/p' | tr '\n' ' ')
      [ -z "$missing" ] || fail "$page: \"$line\" would install $missing"
      echo "ok: $page: installed: $packages"
    else
      printf '%s\n' "${line//VERSION/$version}" >> "$work/script.sh"
    fi
  done < "$block"
  (cd "$dir" && HOME=$work/home bash -e -x "$work/script.sh") >"$work/out" 2>&1 ||
    { cat "$work/out" >&2; fail "$page: a command of block $(basename "$block") failed in $dir"; }
  sed -n 's/^+ /ran: /p' "$work/out"
}

# run_bat BLOCK: each line in Wine's cmd, in the release folder.
run_bat() {
  local line program rc
  while IFS= read -r line; do
    line=${line//VERSION/$version}
    program=${line%% *}
    case "${program,,}" in
      ''|rem|::*) continue ;;
      cl|signtool)
        echo "not run: $line (${program}: Visual C++ or the Windows SDK, which Wine has not)"
        continue ;;
    esac
    rc=0
    (cd "$release" && WINEPREFIX="$TESTBED_DIR/win64" WINEDEBUG=-all wine cmd /c "$line" </dev/null >"$work/out" 2>&1) || rc=$?
    [ "$rc" -eq 0 ] || { tr -d '\r' <"$work/out" >&2; fail "$page: \"$line\" ended with $rc"; }
    echo "ran: $line"
  done < "$1"
}

before=$(cd "$release" && find . -name '*.exe' | LC_ALL=C sort)
commands=0
for page in $(cd "$release" && ls docs/*.md); do
  blocks "$release/$page"
  for block in "$work"/blocks/*; do
    [ -e "$block" ] || continue
    case "$block" in
      *.sh) run_sh "$block"; commands=$((commands + 1)) ;;
      *.bat) run_bat "$block"; commands=$((commands + 1)) ;;
    esac
  done
done
[ "$commands" -gt 0 ] || fail "no command block in the release's pages"

# What the commands built beside each machine's DLL runs there.
built=$(cd "$release" && comm -13 <(printf '%s\n' "$before") <(find . -name '*.exe' | LC_ALL=C sort))
[ -n "$built" ] || fail "the pages' commands built no program"
for exe in $built; do
  exe=${exe#./}
  out=$(run win64 "$release/$exe" 2.2) || fail "$exe, built as the page says, ended with $?: $out"
  [ "$(printf '%s\n' "$out" | sed -n 2,4p)" = $'2.2 apply\n2.2 check optimized\n2.2 restore' ] ||
    fail "$exe, built as the page says:"$'\n'"$out"
  echo "ok: $exe, built as the page says, cycles item 2.2"
done
echo "ok: every command block of the release's pages ran as written"
