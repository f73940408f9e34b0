#!/usr/bin/env bash
# In the guest, with vivid loaded as one capture node: the faults the driver injects, first
# against the capture worker through the program's device module (FAULTS, whose checks say what
# the status line would), then against the real viewer on Xvfb: started on a card whose first
# stream start is refused, it shows vivid's bars in their true colours all the same (its
# screenshot checked by BARS against what the driver sends); buffers flagged in error and half
# the buffers dropped leave it running; disconnected under it, the card is found again; and
# disconnected as the viewer is told to close, it does not keep it from closing within 3.5 s of
# SIGTERM.
#   faults_vivid.sh FAULTS ORLAVO BARS
set -uo pipefail
fail() { echo "faults_vivid: $*" >&2; exit 1; }
# shellcheck source=tests/vm/close_viewer.sh
. "$(dirname "$0")/close_viewer.sh"
faults=$1 orlavo=$2 bars=$3

"$faults" || fail "the worker's checks failed"

node=
for d in /sys/class/video4linux/video*; do
    case "$(cat "$d/name")" in vivid-*-vid-cap) node=/dev/$(basename "$d") ;; esac
done
[ -n "$node" ] || fail "no vivid capture node"
ctl() { v4l2-ctl -d "$node" "$@" || fail "v4l2-ctl $*"; }

Xvfb :9 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & xvfb=$!
app=
trap 'kill $xvfb 2>/dev/null; [ -n "$app" ] && kill -9 $app 2>/dev/null' EXIT
export DISPLAY=:9 QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

home=/run/home
settings=$home/.config/Orlavo/Orlavo.ini
pictures=$home/Pictures/Orlavo
mkdir -p "$(dirname "$settings")"
printf '[General]\nonboarded=true\ndevice=vivid\ncodec=YUY2\nresolution=1280 \xc3\x97 720\nfps=30 fps\n' \
    >"$settings"
alive() { kill -0 $app 2>/dev/null || fail "$1: the viewer stopped: $(cat /tmp/orlavo.log)"; }

# BT.709 limited, which any reading but the program's own shows 10 to 30 levels off; and the
# first stream start refused.
ctl -c colorspace=1,y_cbcr_encoding=2,quantization=2
ctl -c inject_vidioc_streamon_error=1
"$orlavo" >/tmp/orlavo.log 2>&1 & app=$!
# The screenshot key, again until a picture is written: the intro takes it only once over, and
# only a picture received makes one.
shot=
for _ in $(seq 20); do
    sleep 1
    alive "after a refused stream start"
    win=$(xdotool search --pid $app 2>/dev/null | tail -n 1)
    [ -n "$win" ] || continue
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key F12
    sleep 0.5
    shot=$(ls "$pictures"/capture_*.png 2>/dev/null | head -n 1)
    [ -n "$shot" ] && break
done
[ -n "$shot" ] || fail "no screenshot after a refused stream start: no picture came"
cp "$shot" /tmp/after_refusal.png

for _ in 1 2 3; do
    ctl -c inject_v4l2_buf_flag_error=1
    sleep 0.3
done
alive "after buffers flagged in error"
ctl -c percentage_of_dropped_buffers=50
sleep 3
alive "with half the buffers dropped"
ctl -c percentage_of_dropped_buffers=0

# vivid connects its nodes again once nobody holds them: the viewer lets go and finds the card
# again; then the close, just as the card goes once more.
ctl -c disconnect=1
back=
for _ in $(seq 50); do
    sleep 0.1
    v4l2-ctl -d "$node" -D >/dev/null 2>&1 && back=1 && break
done
[ -n "$back" ] || fail "the card stays disconnected: the viewer holds on to it"
sleep 1
alive "after the card's disconnection"
ctl -c disconnect=1
close_viewer "" ", its card disconnected"

# What the driver sends, read once the viewer let go of the card (vivid connects it again then),
# and its own RGB picture of the same bars.
ctl --set-fmt-video=width=1280,height=720,pixelformat=YUYV
ctl --stream-mmap --stream-skip=2 --stream-count=1 --stream-to=/tmp/ref.yuv 2>/dev/null
ctl -c quantization=1
ctl --set-fmt-video=width=1280,height=720,pixelformat=RGB3
ctl --stream-mmap --stream-skip=2 --stream-count=1 --stream-to=/tmp/ref.rgb 2>/dev/null
"$bars" /tmp/after_refusal.png /tmp/ref.yuv YUYV 709 limited /tmp/ref.rgb 1280 720 ||
    fail "the bars after a refused stream start are off"
echo "faults_vivid: the viewer recovered from a refused start in its own colours, went on" \
    "through flagged and dropped buffers, and closed in $ms ms with its card disconnected"
