#!/usr/bin/env bash
# The fleet snippets of docs/host-tool.md against the tool. The Ansible task is read from the
# page and run by ansible-playbook on this machine with the page's register, changed_when and
# failed_when as they are; only its module is another: ansible.windows.win_command (a Windows
# host's) becomes ansible.builtin.command running the x64 qordex in the 64-bit prefix, with
# the page's arguments and one item (2.2, a user value) in place of `all`. Three runs:
#   - one that changes the item: changed, not failed;
#   - the same again, nothing left to change: neither;
#   - one that fails before acting (the tool without its library: a failure document, no `changed`):
#     failed, not changed, and no error of the conditions themselves.
# The PowerShell scripts (Intune, DSC) are checked by reading: Wine has no PowerShell.
# The item's value and the tool's state folder are put back as they were.
#   fleet_test.sh TESTBED_SH TESTBED_DIR SOURCE_DIR BUILD_DIR
set -euo pipefail
TESTBED=$1 TESTBED_DIR=$2 source=$3 build=$4
. "$source/tests/release/release_lib.sh"

prefix=$TESTBED_DIR/win64
state=$prefix/drive_c/ProgramData/TarnikS1
work=$(mktemp -d "$prefix/drive_c/fleet.XXXXXX")
reg=(env WINEPREFIX="$prefix" WINEDEBUG=-all wine reg)
desktop='HKCU\Control Panel\Desktop'
# The value as it is (an earlier test's restore may have left it out), to be put back so.
saved=$("${reg[@]}" query "$desktop" /v MenuShowDelay 2>/dev/null | tr -d '\r' |
  sed -nE 's/^ +MenuShowDelay +(REG_[A-Z_]+) +(.*)$/\1 \2/p') || true
if [ -e "$state" ]; then mv "$state" "$work/state.kept"; fi
put_back() {
  if [ -n "$saved" ]; then
    "${reg[@]}" add "$desktop" /v MenuShowDelay /t "${saved%% *}" /d "${saved#* }" /f >/dev/null || true
  else
    "${reg[@]}" delete "$desktop" /v MenuShowDelay /f >/dev/null 2>&1 || true
  fi
  rm -rf "$state"
  if [ -e "$work/state.kept" ]; then mv "$work/state.kept" "$state"; fi
  rm -rf "$work"
}
trap put_back EXIT

# The page's task, its module swapped, and a second task that keeps what Ansible decided.
/usr/bin/python3 - "$source/docs/host-tool.md" "$work/play.yml" "$TESTBED" "$TESTBED_DIR" <<'EOF'
import re, shlex, sys, yaml
page, play, testbed, testbed_dir = sys.argv[1:5]
text = open(page, encoding="utf-8").read()
section = text.split("### Ansible", 1)[1].split("\n### ", 1)[0]
blocks = re.findall(r"^```yaml\n(.*?)^```$", section, re.S | re.M)
if len(blocks) != 1:
    sys.exit("FAIL: the Ansible section of host-tool.md holds %d yaml blocks, not 1" % len(blocks))
tasks = yaml.safe_load(blocks[0])
task = dict(tasks[0])
args = shlex.split(task.pop("ansible.windows.win_command"))[1:]
args = ["2.2" if a == "all" else a for a in args]
print("page's task: " + ", ".join("%s: %s" % (k, v) for k, v in task.items() if k != "name"))
print("page's arguments: " + " ".join(args))
task["ansible.builtin.command"] = {"argv": [testbed, testbed_dir, "run", "win64", "default", "{{ qordex_exe }}"] + args}
task["ignore_errors"] = True
keep = {"ansible.builtin.copy": {"dest": "{{ result_file }}", "content":
    "{{ {'rc': qordex.rc | default(None), 'changed': qordex.changed, 'failed': qordex.failed | default(false),"
    " 'msg': qordex.msg | default('')} | to_json }}"}}
yaml.safe_dump([{"hosts": "localhost", "gather_facts": False, "tasks": [task, keep]}], open(play, "w"))
EOF

mkdir -p "$work/home" "$work/nolib"
cp "$build/bin64/qordex.exe" "$work/nolib/"
# play EXE: runs the play with the tool EXE (its log in $work/play.log); prints Ansible's
# verdict as "rc=N changed=B failed=B".
play() {
  rm -f "$work/result.json"
  HOME=$work/home ANSIBLE_LOCAL_TEMP=$work/home/tmp ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3 \
    ANSIBLE_NOCOLOR=1 ansible-playbook -i localhost, -c local "$work/play.yml" \
    -e "{\"qordex_exe\": \"$1\", \"result_file\": \"$work/result.json\"}" >"$work/play.log" 2>&1 || return 1
  /usr/bin/python3 -c 'import json, sys; r = json.load(open(sys.argv[1]))
if "conditional" in r["msg"]: sys.exit("the conditions themselves failed: " + r["msg"])
print("rc=%s changed=%s failed=%s" % (r["rc"], r["changed"], r["failed"]))' "$work/result.json"
}
# expect WHAT EXE VERDICT
expect() {
  local got
  got=$(play "$2") && [ "$got" = "$3" ] || { cat "$work/play.log" >&2; fail "$1: Ansible says ${got:-nothing}, not $3"; }
  echo "ok: $1: $got"
}

tool=$build/bin64/qordex.exe
out=$(run win64 "$tool" restore 2.2 --no-backup) || fail "qordex restore 2.2 ended with $?: $out"
expect "a run that changes the item" "$tool" "rc=0 changed=True failed=False"
expect "a run with nothing to change" "$tool" "rc=0 changed=False failed=False"
expect "a run that fails before acting" "$work/nolib/qordex.exe" "rc=1 changed=False failed=True"
echo "ok: the page's Ansible task"
