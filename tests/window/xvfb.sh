#!/usr/bin/env bash
# The X display the window's tests run on: Debian's Xvfb on a free display of its choosing.
#   xvfb.sh DIR start            start Xvfb, note its display and pid in DIR
#   xvfb.sh DIR stop             end it
#   xvfb.sh DIR run CMD [ARG...] run CMD with TARNIK_DISPLAY set to it (the test bed passes it
#                                on as DISPLAY), then turn the screenshots CMD left in
#                                DIR/../screenshots from BMP into PNG
set -euo pipefail

dir=$1; cmd=$2; shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

case "$cmd" in
  start)
    "$0" "$dir" stop
    rm -f "$dir/xvfb.display"
    # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$dir/xvfb.display" </dev/null >/dev/null 2>&1 &
    echo $! > "$dir/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$dir/xvfb.display" ] && exit 0
      kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "xvfb: Xvfb did not start" >&2
    exit 1
    ;;
  stop)
    if [ -f "$dir/xvfb.pid" ]; then
      kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
      rm -f "$dir/xvfb.pid"
    fi
    ;;
  run)
    [ -s "$dir/xvfb.display" ] || { echo "xvfb: no display (xvfb.sh $dir start)" >&2; exit 2; }
    TARNIK_DISPLAY=":$(head -n1 "$dir/xvfb.display")" "$@" && rc=0 || rc=$?
    shots="$(dirname "$dir")/screenshots"
    for bmp in "$shots"/*.bmp; do
      [ -f "$bmp" ] || continue
      convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    done
    exit $rc
    ;;
  *) echo "xvfb: unknown command $cmd" >&2; exit 2 ;;
esac
