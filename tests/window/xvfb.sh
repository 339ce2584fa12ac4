#!/usr/bin/env bash
# The X displays the window's tests run on: Debian's Xvfb, one for each prefix of the test bed in
# DIR, each on a free display of its choosing. A run's programs meet only its prefix's display,
# so that runs in different prefixes go side by side, no window is on another run's screen, and
# a prefix never meets two displays.
#   xvfb.sh DIR start            start one Xvfb per prefix (testbed.sh DIR setup first), note its
#                                display and pid in DIR/xvfb-PREFIX.display and DIR/xvfb-PREFIX.pid
#   xvfb.sh DIR stop             end them all, then turn the screenshots the runs left in
#                                DIR/../screenshots from BMP into PNG
#   xvfb.sh DIR run CMD [ARG...] run CMD with TARNIK_DISPLAYS set to DIR, so that the test bed gives
#                                the run its prefix's display as DISPLAY
set -euo pipefail

dir=$1; cmd=$2; shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

case "$cmd" in
  start)
    "$0" "$dir" stop
    started=0
    for prefix in "$dir"/win64 "$dir"/win64-* "$dir"/win32 "$dir"/win32-*; do
      [ -d "$prefix" ] || continue
      name=$(basename "$prefix")
      # -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
      Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$dir/xvfb-$name.display" </dev/null >/dev/null 2>&1 &
      echo $! > "$dir/xvfb-$name.pid"
      for _ in $(seq 100); do
        [ -s "$dir/xvfb-$name.display" ] && { started=$((started + 1)); continue 2; }
        kill -0 "$(cat "$dir/xvfb-$name.pid")" 2>/dev/null || break
        sleep 0.1
      done
      echo "xvfb: Xvfb for $name did not start" >&2
      "$0" "$dir" stop
      exit 1
    done
    [ "$started" -gt 0 ] || { echo "xvfb: no prefixes in $dir (testbed.sh $dir setup)" >&2; exit 2; }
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
    compgen -G "$dir/xvfb-*.display" >/dev/null || { echo "xvfb: no displays (xvfb.sh $dir start)" >&2; exit 2; }
    TARNIK_DISPLAYS=$dir exec "$@"
    ;;
  *) echo "xvfb: unknown command $cmd" >&2; exit 2 ;;
esac
