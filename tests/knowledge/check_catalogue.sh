#!/usr/bin/env bash
# check_catalogue.sh TESTBED TESTBED_DIR GENERATOR FILE [ARGUMENT]: the committed file (docs/catalogue.md,
# or with the argument "advice" the SDK's sdk/advice/TarnikS1.advice.json) is what the generator makes now
# from the knowledge table and the library's table. The generator itself fails when the table is unsound or
# names other items than the catalogue.
set -uo pipefail
testbed=$1 dir=$2 generator=$3 page=$4
shift 4
made="$(dirname "$dir")/$(basename "$page").generated"
if ! "$testbed" "$dir" run win64 default "$generator" "$@" > "$made"; then
  echo "check_catalogue: the generator failed (its reasons are above)"
  exit 1
fi
if ! diff -u "$page" "$made"; then
  echo "check_catalogue: $page is not what the generator makes; run 'make catalogue' and commit it"
  exit 1
fi
echo "check_catalogue: $page is current"
