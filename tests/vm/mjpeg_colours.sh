#!/usr/bin/env bash
# In the guest, with v4l2loopback loaded as /dev/video10: a card that offers only Motion-JPEG,
# fed by ffmpeg a still picture of eight flat 75 % bars whose RGB is known exactly, encoded once
# at high quality either full range (yuvj422p, BT.601 as JPEG has it) or limited (yuv422p marked
# tv, BT.709, as a card's HD pictures). The real viewer, on Xvfb, streams it as MJPG with the
# range choice each case sets; its screenshot (the frame as decoded) is checked by BARS within
# 2 levels of the bars' true colours, or, for EXPECT as-limited, of what the full-range samples
# read as limited give (the driver tells no range, and the viewer takes a card's Motion-JPEG
# as limited then). The viewer closes within 3.5 s of SIGTERM.
#   mjpeg_colours.sh ORLAVO BARS CASE...
# A CASE is FEED:WIDTHxHEIGHT:RANGE:EXPECT, FEED full or limited, RANGE auto, limited or full
# (the "Plage" choice), EXPECT true or as-limited.
set -uo pipefail
fail() { echo "mjpeg_colours: $*" >&2; exit 1; }
# shellcheck source=tests/vm/close_viewer.sh
. "$(dirname "$0")/close_viewer.sh"
orlavo=$1 bars=$2
shift 2
node=/dev/video10
loopback="devices=1 video_nr=10 exclusive_caps=1"
fed=
[ -c "$node" ] || fail "no $node: $(ls /dev/video* 2>&1)"

Xvfb :9 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & xvfb=$!
app= feed=
trap 'kill $xvfb 2>/dev/null; [ -n "$app" ] && kill -9 $app 2>/dev/null;
      [ -n "$feed" ] && kill $feed 2>/dev/null' EXIT
export DISPLAY=:9 QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

home=/run/home
settings=$home/.config/Orlavo/Orlavo.ini
pictures=$home/Pictures/Orlavo

# The bars, one still picture of each kind and size, encoded once.
bars_picture() {
    local w=$1 h=$2 graph= i=0
    for c in BFBFBF BFBF00 00BFBF 00BF00 BF00BF BF0000 0000BF 000000; do
        graph+="color=c=0x$c:s=$((w / 8))x$h:r=1,format=rgb24[b$i];"
        i=$((i + 1))
    done
    graph+="[b0][b1][b2][b3][b4][b5][b6][b7]hstack=inputs=8"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "$graph" -frames:v 1 "/tmp/bars_${w}x$h.png"
}
encode() {
    local kind=$1 w=$2 h=$3 out=/tmp/$1_${2}x$3.jpg
    [ -f "$out" ] && return 0
    [ -f "/tmp/bars_${w}x$h.png" ] || bars_picture "$w" "$h" || return 1
    if [ "$kind" = full ]; then
        ffmpeg -nostdin -loglevel error -y -i "/tmp/bars_${w}x$h.png" -pix_fmt yuvj422p \
            -c:v mjpeg -q:v 2 "$out"
    else
        ffmpeg -nostdin -loglevel error -y -i "/tmp/bars_${w}x$h.png" \
            -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv422p -color_range tv \
            -colorspace bt709 -strict -1 -c:v mjpeg -q:v 2 "$out"
    fi
}

for case in "$@"; do
    IFS=: read -r kind size range expect <<<"$case"
    w=${size%x*} h=${size#*x}
    encode "$kind" "$w" "$h" || fail "$case: ffmpeg did not encode the bars"
    if [ "$kind:$size" != "$fed" ]; then
        # Once fed, the node stays a capture node of that format: another picture takes the
        # module loaded anew.
        if [ -n "$feed" ]; then
            kill $feed
            wait $feed 2>/dev/null
            feed=
            modprobe -r v4l2loopback && modprobe v4l2loopback $loopback ||
                fail "$case: v4l2loopback did not load again"
            for _ in $(seq 50); do [ -c "$node" ] && break; sleep 0.1; done
        fi
        ffmpeg -nostdin -loglevel error -re -loop 1 -framerate 30 -i "/tmp/${kind}_${w}x$h.jpg" \
            -c:v copy -f v4l2 "$node" & feed=$!
        fed=$kind:$size
    fi
    fmt=
    for _ in $(seq 100); do
        fmt=$(v4l2-ctl -d "$node" --get-fmt-video 2>/dev/null) &&
            grep -q "Width/Height *: $w/$h" <<<"$fmt" && grep -q "'MJPG'" <<<"$fmt" && break
        kill -0 $feed 2>/dev/null || fail "$case: ffmpeg stopped feeding $node"
        sleep 0.1
    done
    grep -q "Width/Height *: $w/$h" <<<"$fmt" || fail "$case: $node is not $w × $h MJPG:
$fmt"
    card=$(v4l2-ctl -d "$node" -D | sed -n 's/^\s*Card type\s*: //p')
    quant=$(sed -n 's/^\s*Quantization\s*: //p' <<<"$fmt")
    case "$range" in
        auto) plage=Auto ;;
        limited) plage=$(printf 'Limit\xc3\xa9e') ;;
        full) plage=$(printf 'Compl\xc3\xa8te') ;;
        *) fail "$case: no range $range" ;;
    esac

    rm -rf "$home/.config" "$pictures"
    mkdir -p "$(dirname "$settings")"
    printf '[General]\nonboarded=true\ndevice=%s\ncodec=MJPG\nresolution=%s \xc3\x97 %s\nfps=30 fps\ncolour_matrix=Auto\ncolour_range=%s\n' \
        "$card" "$w" "$h" "$plage" >"$settings"
    "$orlavo" >/tmp/orlavo.log 2>&1 & app=$!
    # The screenshot key, again until a picture is written: the intro takes it only once over.
    shot=
    for _ in $(seq 20); do
        sleep 1
        kill -0 $app 2>/dev/null || fail "$case: the viewer stopped: $(cat /tmp/orlavo.log)"
        win=$(xdotool search --pid $app 2>/dev/null | tail -n 1)
        [ -n "$win" ] || continue
        xdotool windowfocus --sync "$win" 2>/dev/null
        xdotool key F12
        sleep 0.5
        shot=$(ls "$pictures"/capture_*.png 2>/dev/null | head -n 1)
        [ -n "$shot" ] && break
    done
    [ -n "$shot" ] || fail "$case: no screenshot in $pictures"

    close_viewer "$case: "

    echo "mjpeg_colours: $case (driver's quantization: $quant), closed in $ms ms"
    if [ "$expect" = as-limited ]; then
        matrix=$([ "$h" -ge 720 ] && echo 709 || echo 601)
        "$bars" "$shot" "$w" "$h" as-limited "$matrix" || fail "$case: colours off"
        echo "mjpeg_colours: $case against the bars' true colours, for the record:"
        "$bars" "$shot" "$w" "$h" || true
    else
        "$bars" "$shot" "$w" "$h" || fail "$case: colours off"
    fi
done
