#!/bin/bash
# A start Wine loses ("ShellExecuteEx failed: Internal error", before the program ran at all) is
# made again by the test bed's run, and a program that ran and failed is not: a wine in front
# of the real one loses the first start of the program.
# lost_start_test.sh TESTBED DIR QORDEX_EXE
set -u
testbed=$1 dir=$2 exe=$3
fake=$(mktemp -d "$dir/lost-start.XXXXXX")
trap 'rm -rf "$fake"' EXIT
real=$(command -v wine)
cat >"$fake/wine" <<WINE
#!/bin/bash
if [ "\${1:-}" != reg ] && [ ! -e "$fake/lost" ]; then
  touch "$fake/lost"
  echo "Application could not be started, or no application associated with the specified file." >&2
  echo "ShellExecuteEx failed: Internal error." >&2
  exit 1
fi
exec "$real" "\$@"
WINE
chmod +x "$fake/wine"
fail() { echo "FAIL: $*"; exit 1; }

rc=0
out=$(PATH="$fake:$PATH" "$testbed" "$dir" run win64 default "$exe" --version 2>&1) || rc=$?
echo "$out"
[ -e "$fake/lost" ] || fail "the start was never lost"
[ "$rc" -eq 0 ] || fail "exit $rc after a lost start"
case "$out" in *"starting it again"*) ;; *) fail "the lost start was not said" ;; esac

# A program that ran and failed ends the run with its own status, started once.
rc=0
out=$(PATH="$fake:$PATH" "$testbed" "$dir" run win64 default "$exe" no-such-command 2>&1) || rc=$?
echo "$out"
[ "$rc" -eq 2 ] || fail "exit $rc for a usage error, not 2"
case "$out" in *"starting it again"*) fail "a program that ran was started again" ;; esac
echo "ok: a lost start is made again, a failed run is not"
