#!/usr/bin/env bash
# check_synopses.sh TESTBED TESTBED_DIR QORDEX SOURCE_DIR: the command lists of README.md and
# docs/host-tool.md are copies of the tool's command table, checked against the tool itself.
# The commands are the usage lines of `qordex help`; a command's usage is the first line
# of `qordex help COMMAND` ("usage: qordex ..."), made from the table of options that parsing
# reads, so a page that leaves out an option the command takes (or adds one) fails here. Each page's command list (its indented lines
# "    qordex ...") must give every command, a command with a usage of its own by exactly that
# usage (then the end of the line, or two spaces and a summary), and name no other command.
# help answers `help help` with the overview, and --version, an option, is no COMMAND that
# help takes: these two need only be listed.
set -uo pipefail
testbed=$1 dir=$2 qordex=$3 source=$4
failed=0
fail() { echo "check_synopses: $*"; failed=1; }
help() { "$testbed" "$dir" run win64 default "$qordex" help "$@" | tr -d '\r'; }

overview=$(help) || { echo "check_synopses: qordex help failed"; exit 1; }
# The overview's synopsis lines: two spaces, the command's name first, before the closing notes.
commands=$(printf '%s\n' "$overview" | sed -n '3,$p' | sed '/^[^ ]/,$d' | sed -nE 's/^  ([^ ]+).*/\1/p')
[ -n "$commands" ] || { echo "check_synopses: no command in the overview:"; printf '%s\n' "$overview"; exit 1; }

declare -A usage
for c in $commands; do
  [ "${c#-}" = "$c" ] || continue  # an option: help takes no such COMMAND
  first=$(help "$c" | head -n1)
  case "$first" in
    "usage: qordex $c "* | "usage: qordex $c") usage[$c]=${first#usage: } ;;
    "usage: qordex COMMAND [OPTIONS]") ;;  # the overview: the command has no usage of its own
    *) fail "qordex help $c begins with \"$first\", not its usage" ;;
  esac
done

for page in README.md docs/host-tool.md; do
  # The page's command list: the indented "qordex " lines of its first such block.
  list=$(awk '/^    qordex / { inside = 1; sub(/^    /, ""); print; next } inside && /^    / { next } inside { exit }' "$source/$page")
  [ -n "$list" ] || { fail "$page has no command list (indented lines \"    qordex ...\")"; continue; }
  for c in $commands; do
    if [ -n "${usage[$c]:-}" ]; then
      u=${usage[$c]}
      printf '%s\n' "$list" | awk -v u="$u" '$0 == u || index($0, u "  ") == 1 { found = 1 } END { exit !found }' ||
        fail "$page: the command list lacks \"$u\" (as \`qordex help $c\` gives it); it has: $(printf '%s\n' "$list" | grep -F -- "qordex $c " | head -n1)"
    else
      printf '%s\n' "$list" | awk -v c="qordex $c" '$0 == c || index($0, c " ") == 1 { found = 1 } END { exit !found }' ||
        fail "$page: the command list does not name qordex $c"
    fi
  done
  # Every line names a command of the table.
  while IFS= read -r line; do
    name=${line#qordex }; name=${name%% *}
    printf '%s\n' $commands | grep -qxF -- "$name" || fail "$page: the command list names \"$name\", which qordex has not: $line"
  done <<< "$list"
done
[ "$failed" -eq 0 ] || exit 1
echo "check_synopses: README.md and docs/host-tool.md list every command as qordex help gives it"
