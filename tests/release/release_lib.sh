# Shared by the release tests (sourced): failing, unpacking the archive into a prefix,
# running a program there, and the item states `qordex status` prints.
#   TESTBED, TESTBED_DIR, ZIP and TOP must be set by the sourcing script.

fail() { echo "FAIL: $*" >&2; exit 1; }

unpacked=()
trap 'rm -rf "${unpacked[@]}"' EXIT
# unpack ARCH: unzips the archive into a fresh folder on C: of the prefix; sets release to
# its release folder.
unpack() {
  local folder
  folder=$(mktemp -d "$TESTBED_DIR/$1/drive_c/unpacked.XXXXXX")
  unpacked+=("$folder")
  unzip -q "$ZIP" -d "$folder"
  release=$folder/$TOP
}

# run ARCH EXE ARG...: the program's output (carriage returns dropped); its exit status is
# the program's.
# Wine now and then loses a program while starting it ("ShellExecuteEx failed: Internal
# error", before the program ran at all); such a start is made again, as the C++ test bed does.
run() {
  local arch=$1 out rc attempt
  shift
  for attempt in 1 2 3 4 5; do
    rc=0
    out=$("$TESTBED" "$TESTBED_DIR" run "$arch" default "$@" 2>&1) || rc=$?
    case "$out" in
      *"ShellExecuteEx failed: Internal error"*) [ "$attempt" -lt 5 ] || break
        echo "note: the platform lost $1 while starting it; starting it again" >&2
        sleep "$attempt" ;;
      *) break ;;
    esac
  done
  printf '%s\n' "$out" | tr -d '\r'
  return $rc
}

# make_signer FOLDER: a throwaway code-signing certificate and its key, FOLDER/cert.pem and
# FOLDER/key.pem, as scripts/dist.sh takes them (SIGN_CERT, SIGN_KEY).
make_signer() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=TarnikS1 test signer" \
    -addext keyUsage=digitalSignature -addext extendedKeyUsage=codeSigning \
    -keyout "$1/key.pem" -out "$1/cert.pem" 2>/dev/null
}

# checked_states: from `qordex status` on stdin, "ITEM STATE" for every item whose check
# the tool asked the library (needs-optimizing or optimized), one a line.
checked_states() {
  sed -nE 's/^([0-9]+\.[0-9]+) +[a-z]+ +(needs optimizing|optimized) .*/\1 \2/p'
}

# linked_pages SOURCE: every page the README of SOURCE links, one a line, as its path in the
# release: each docs/NAME.md it names, each entry of its "Where to read on" list (CHANGES
# among them) and each relative Markdown link; then the pages those pages link to, until
# none is new. Read at test time, so a page linked later is checked too.
linked_pages() {
  local src=$1 page target
  local -A seen=()
  local todo
  mapfile -t todo < <({
    grep -oE '\bdocs/[A-Za-z0-9_.-]+\.md\b' "$src/README.md"
    sed -n '/^## Where to read on/,/^## /s/^- \([^: ]*\):.*/\1/p' "$src/README.md"
    grep -oE '\]\([^)#: ]+' "$src/README.md" | sed 's/^](//'
  } | LC_ALL=C sort -u)
  while [ ${#todo[@]} -gt 0 ]; do
    page=${todo[0]} todo=("${todo[@]:1}")
    [ -z "${seen[$page]:-}" ] || continue
    seen[$page]=1
    echo "$page"
    [[ $page == *.md && -f $src/$page ]] || continue
    for target in $(grep -oE '\]\([^)#: ]+\.md' "$src/$page" | sed 's/^](//'); do
      todo+=("$(realpath -m --relative-to="$src" "$src/$(dirname "$page")/$target")")
    done
  done
}
