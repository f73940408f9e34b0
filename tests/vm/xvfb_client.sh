#!/usr/bin/env bash
# In the guest: Xvfb starts, an X client sees its screen, and a Qt program (the screenshot tool,
# on the same libraries as the viewer) grabs what another client drew on it.
#   xvfb_client.sh PATH/TO/orlavo-screenshot
set -euo pipefail
fail() { echo "xvfb_client: $*" >&2; exit 1; }
shot_tool=$1

# -br: a black root window, so that what xsetroot paints is the only light on the screen;
# -noreset: the server keeps that paint when xsetroot, its last client, leaves.
Xvfb :7 -screen 0 1280x800x24 -nolisten tcp -br -noreset >/tmp/xvfb.log 2>&1 & xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=:7
for _ in $(seq 100); do
    [ -S /tmp/.X11-unix/X7 ] && xdpyinfo >/dev/null 2>&1 && break
    kill -0 $xvfb 2>/dev/null || fail "Xvfb stopped: $(cat /tmp/xvfb.log)"
    sleep 0.1
done
info=$(xdpyinfo 2>&1) || fail "xdpyinfo failed: $info"
grep -q 'dimensions: *1280x800 pixels' <<<"$info" || fail "xdpyinfo does not see the screen:
$info"

# The tool prints how many pixels of the screen's central quarter (640 × 400) are bright.
bright() { QT_QPA_PLATFORM=xcb "$shot_tool" "/tmp/$1.png" | sed -n 's/^bright //p'; }
dark=$(bright dark)
[ "$dark" = 0 ] || fail "the black screen has $dark bright pixels"
xsetroot -solid white
lit=$(bright lit)
[ "$lit" = 256000 ] || fail "the white screen has $lit bright pixels of 256000"
echo "xvfb_client: Xvfb runs, xdpyinfo and a Qt client see what xsetroot drew"
