#!/usr/bin/env bash
# Builds the release of the current commit twice, from two fresh clones at different paths,
# and compares what `make dist` wrote: every file of BUILD/dist and every member of each
# archive there, byte for byte. Prints each file that differs and ends with 1 when one does.
#   scripts/repro-check.sh WORK
# WORK is a scratch folder (made afresh; removed again when the two releases are the same).
# The second build also runs with another umask, time zone and locale, and later than the
# first, so that anything taken from the checkout's path, the clock or the environment shows.
# Only committed work is compared: the clones are of HEAD.
set -euo pipefail

source=$(cd "$(dirname "$0")/.." && pwd)
work=$1
commit=$(git -C "$source" rev-parse HEAD)
[ -z "$(git -C "$source" status --porcelain --untracked-files=no)" ] ||
  echo "repro: uncommitted changes are not part of the check (it builds $commit)" >&2

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
one=$work/one/TarnikS1
two=$work/two/a/longer/path/TarnikS1-other

# clone_and_dist DIR [ENV...]: a clone of the commit at DIR, its release built by `make dist`.
clone_and_dist() {
  local dir=$1; shift
  git clone -q --no-hardlinks "$source" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
  echo "repro: building the release in $dir" >&2
  if ! (cd "$dir" && env "$@" make dist >"$dir.log" 2>&1); then
    tail -n 30 "$dir.log" >&2
    echo "repro: make dist failed in $dir (log: $dir.log)" >&2
    exit 2
  fi
}
clone_and_dist "$one"
(umask 077 && clone_and_dist "$two" TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8)

# What dist wrote, and what each archive holds, as plain folders side by side.
expand() {  # CLONE OUT
  mkdir -p "$2"
  cp -a "$1/build/dist/." "$2/"
  local zip
  for zip in "$2"/*.zip; do
    [ -f "$zip" ] || continue
    mkdir -p "$2/$(basename "$zip").members"
    unzip -q "$zip" -d "$2/$(basename "$zip").members"
  done
}
expand "$one" "$work/one.out"
expand "$two" "$work/two.out"

files=$( (cd "$work/one.out" && find . -type f; cd "$work/two.out" && find . -type f) | LC_ALL=C sort -u)
[ -n "$files" ] || { echo "repro: make dist wrote nothing" >&2; exit 2; }
differ=0
while IFS= read -r f; do
  f=${f#./}
  a=$work/one.out/$f b=$work/two.out/$f
  if [ ! -f "$a" ] || [ ! -f "$b" ]; then
    echo "DIFFERS  $f (written by one build only)"
    differ=1
  elif cmp -s "$a" "$b"; then
    echo "same     $f"
  else
    echo "DIFFERS  $f (sizes $(stat -c %s "$a") and $(stat -c %s "$b");" \
      "$(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ, the first at offset" \
      "$(cmp -l "$a" "$b" 2>/dev/null | awk 'NR == 1 {printf "0x%x", $1 - 1}'))"
    differ=1
  fi
done <<<"$files"

if [ "$differ" -ne 0 ]; then
  echo "repro: the two releases differ; both are kept in $work" >&2
  exit 1
fi
echo "repro: the same bytes from $one and $two ($commit)"
rm -rf "$work"
