#!/usr/bin/env bash
# The X displays the window's tests run on: Debian's Xvfb, each on a free display of its
# choosing. Each display is named after the one prefix whose window runs it serves
# (tests/window/CMakeLists.txt), so that runs in different prefixes go side by side and a
# prefix's programs always meet the same display.
#   xvfb.sh DIR start [NAME...]    start one Xvfb per NAME ("any" unless given), note its display
#                                  and pid in DIR/xvfb-NAME.display and DIR/xvfb-NAME.pid
#   xvfb.sh DIR stop               end them all, then turn the screenshots the runs left in
#                                  DIR/../screenshots from BMP into PNG
#   xvfb.sh DIR run CMD [ARG...]   run CMD with TARNIK_DISPLAY set to the display named
#                                  TARNIK_PREFIX (the test bed then runs CMD in that prefix and
#                                  passes the display on as DISPLAY), or to "any" without one
set -euo pipefail

dir=$1; cmd=$2; shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

case "$cmd" in
  start)
    "$0" "$dir" stop
    for name in "${@:-any}"; do
      # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
      Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$dir/xvfb-$name.display" </dev/null >/dev/null 2>&1 &
      echo $! > "$dir/xvfb-$name.pid"
      for _ in $(seq 100); do
        [ -s "$dir/xvfb-$name.display" ] && continue 2
        kill -0 "$(cat "$dir/xvfb-$name.pid")" 2>/dev/null || break
        sleep 0.1
      done
      echo "xvfb: Xvfb for $name did not start" >&2
      "$0" "$dir" stop
      exit 1
    done
    ;;
  stop)
    # xvfb.pid: the one display of an older build tree.
    for pid in "$dir"/xvfb.pid "$dir"/xvfb-*.pid; do
      [ -f "$pid" ] || continue
      kill "$(cat "$pid")" 2>/dev/null || true
      rm -f "$pid"
    done
    rm -f "$dir"/xvfb.display "$dir"/xvfb-*.display
    # Here rather than after each run: runs side by side would take each other's files half written.
    shots="$(dirname "$dir")/screenshots"
    for bmp in "$shots"/*.bmp; do
      [ -f "$bmp" ] || continue
      convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    done
    ;;
  run)
    display="$dir/xvfb-${TARNIK_PREFIX:-any}.display"
    [ -s "$display" ] || { echo "xvfb: no display for ${TARNIK_PREFIX:-any} (xvfb.sh $dir start)" >&2; exit 2; }
    TARNIK_DISPLAY=":$(head -n1 "$display")" exec "$@"
    ;;
  *) echo "xvfb: unknown command $cmd" >&2; exit 2 ;;
esac
