#!/usr/bin/env bash
# Links the store tests need and a Windows program under Wine cannot make (Wine's
# CreateSymbolicLink and DefineDosDevice make none): in every prefix of the test bed DIR,
#   drive Y: -> the prefix's drive_c (the store reached by another drive letter),
#   C:\qordex-links\store -> C:\ProgramData\TarnikS1 (a link to the store folder),
#   C:\qordex-links\parked-backups\planted.reg and C:\qordex-links\parked-store\originals.reg
#   -> C:\qordex-links-outside\planted.reg (file links; a test moves their folders into the
#   store: Wine's MoveFile of a link moves the file it points at, of a folder the folder).
#   store_links.sh DIR setup | teardown
set -euo pipefail
dir=$1
case "$dir" in */testbed) ;; *) echo "store_links: refusing $dir (not a test bed)" >&2; exit 2 ;; esac
for prefix in "$dir"/win64 "$dir"/win64-* "$dir"/win32 "$dir"/win32-*; do
  [ -d "$prefix/drive_c" ] || continue
  links="$prefix/drive_c/qordex-links"
  if [ "$2" = setup ]; then
    mkdir -p "$links/parked-backups" "$links/parked-store" "$prefix/drive_c/qordex-links-outside"
    [ -e "$prefix/dosdevices/y:" ] || ln -s ../drive_c "$prefix/dosdevices/y:"
    ln -sfn "$prefix/drive_c/ProgramData/TarnikS1" "$links/store"
    for link in parked-backups/planted.reg parked-store/originals.reg; do
      ln -sfn "$prefix/drive_c/qordex-links-outside/planted.reg" "$links/$link"
    done
  else
    [ "$(readlink "$prefix/dosdevices/y:" 2>/dev/null)" = ../drive_c ] && rm -f "$prefix/dosdevices/y:"
    rm -rf "$links" "$prefix/drive_c/qordex-links-outside"
  fi
done
