#!/usr/bin/env bash
# In the guest, with vivid loaded as one capture node: the real viewer, on Xvfb, streams the
# format its settings ask for (read from outside with v4l2-ctl while it runs), its screenshot of
# vivid's 75 % colour bars holds the colours of the driver's own RGB output within 2 levels, and
# it closes within 3.5 s of SIGTERM.
#   viewer_vivid.sh ORLAVO BARS CASE...
# A CASE is CODEC:WIDTHxHEIGHT:COLORSPACE:ENCODING:QUANTIZATION, the last three as vivid's
# control values (colorspace 0 SMPTE 170M, 1 Rec. 709; encoding 1 BT.601, 2 BT.709; quantization
# 1 full, 2 limited), or CODEC:WIDTHxHEIGHT:-:-:- to check the format granted alone. CODEC may
# be ASKED>GRANTED for a format the card lacks, which must fall back to the one granted.
set -uo pipefail
fail() { echo "viewer_vivid: $*" >&2; exit 1; }
# shellcheck source=tests/vm/close_viewer.sh
. "$(dirname "$0")/close_viewer.sh"
orlavo=$1 bars=$2
shift 2

node=
for d in /sys/class/video4linux/video*; do
    case "$(cat "$d/name")" in vivid-*-vid-cap) node=/dev/$(basename "$d") ;; esac
done
[ -n "$node" ] || fail "no vivid capture node"

Xvfb :9 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & xvfb=$!
app=
trap 'kill $xvfb 2>/dev/null; [ -n "$app" ] && kill -9 $app 2>/dev/null' EXIT
export DISPLAY=:9 QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

home=/run/home
settings=$home/.config/Orlavo/Orlavo.ini
pictures=$home/Pictures/Orlavo
v4l2_fourcc() { [ "$1" = YUY2 ] && echo YUYV || echo "$1"; }

for case in "$@"; do
    IFS=: read -r codec size cs enc quant <<<"$case"
    w=${size%x*} h=${size#*x}
    asked=${codec%%>*}
    want=$(v4l2_fourcc "${codec#*>}")
    if [ "$cs" != - ]; then
        v4l2-ctl -d "$node" -c colorspace="$cs",y_cbcr_encoding="$enc",quantization="$quant" ||
            fail "vivid refused the colorimetry of $case"
    fi
    # A state the viewer must change: another format and size.
    v4l2-ctl -d "$node" --set-fmt-video=width=320,height=180,pixelformat=RGB3
    rm -rf "$home/.config" "$pictures"
    mkdir -p "$(dirname "$settings")"
    printf '[General]\nonboarded=true\ndevice=vivid\ncodec=%s\nresolution=%s \xc3\x97 %s\nfps=30 fps\n' \
        "$asked" "$w" "$h" >"$settings"

    "$orlavo" >/tmp/orlavo.log 2>&1 & app=$!
    granted=
    for _ in $(seq 400); do
        fmt=$(v4l2-ctl -d "$node" --get-fmt-video 2>/dev/null)
        if grep -q "Pixel Format *: '$want'" <<<"$fmt" && grep -q "Width/Height *: $w/$h" <<<"$fmt"; then
            granted=1
            break
        fi
        kill -0 $app 2>/dev/null || fail "$case: the viewer stopped: $(cat /tmp/orlavo.log)"
        sleep 0.1
    done
    [ -n "$granted" ] || fail "$case: the viewer streams something else:
$fmt"

    if [ "$cs" != - ]; then
        # The intro over, frames flowing: the screenshot key.
        sleep 3
        win=$(xdotool search --pid $app 2>/dev/null | tail -n 1)
        [ -n "$win" ] || fail "$case: no window"
        xdotool windowfocus --sync "$win" 2>/dev/null
        xdotool key F12
        shot=
        for _ in $(seq 200); do
            shot=$(ls "$pictures"/capture_*.png 2>/dev/null | head -n 1)
            [ -n "$shot" ] && break
            sleep 0.1
        done
        [ -n "$shot" ] || fail "$case: no screenshot in $pictures"
    fi

    close_viewer "$case: "

    if [ "$cs" != - ]; then
        # What the driver sent, taken again from outside, and its own RGB picture of the same
        # bars, full range.
        v4l2-ctl -d "$node" --set-fmt-video=width="$w",height="$h",pixelformat="$want"
        v4l2-ctl -d "$node" --stream-mmap --stream-skip=2 --stream-count=1 --stream-to=/tmp/ref.yuv \
            2>/dev/null || fail "$case: no YUV frame"
        v4l2-ctl -d "$node" -c quantization=1
        v4l2-ctl -d "$node" --set-fmt-video=width="$w",height="$h",pixelformat=RGB3
        v4l2-ctl -d "$node" --stream-mmap --stream-skip=2 --stream-count=1 --stream-to=/tmp/ref.rgb \
            2>/dev/null || fail "$case: no RGB reference"
        matrix=$([ "$enc" = 2 ] && echo 709 || echo 601)
        range=$([ "$quant" = 1 ] && echo full || echo limited)
        "$bars" "$shot" /tmp/ref.yuv "$want" "$matrix" "$range" /tmp/ref.rgb "$w" "$h" ||
            fail "$case: colours off"
    fi
    echo "viewer_vivid: $case streamed as $want, closed in $ms ms"
done
