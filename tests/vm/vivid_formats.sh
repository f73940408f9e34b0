#!/usr/bin/env bash
# In the guest, with vivid loaded as one capture node: the node offers YUYV and NV12, and frames
# of each come out of it whole (a frame's size is what its format says).
set -euo pipefail
fail() { echo "vivid_formats: $*" >&2; exit 1; }

node=
for d in /sys/class/video4linux/video*; do
    case "$(cat "$d/name")" in vivid-*-vid-cap) node=/dev/$(basename "$d") ;; esac
done
[ -n "$node" ] || fail "no vivid capture node among $(ls /sys/class/video4linux)"

formats=$(v4l2-ctl -d "$node" --list-formats-ext)
for f in YUYV NV12; do
    grep -q "\]: '$f'" <<<"$formats" || fail "$node does not list $f:
$formats"
done

# Bytes of one 640 × 480 frame: YUYV two per pixel, NV12 one and a half.
for f in YUYV:614400 NV12:460800; do
    fourcc=${f%%:*} frame=${f#*:}
    v4l2-ctl -d "$node" --set-fmt-video=width=640,height=480,pixelformat="$fourcc"
    v4l2-ctl -d "$node" --get-fmt-video | grep -q "Pixel Format *: '$fourcc'" ||
        fail "$node did not take $fourcc"
    v4l2-ctl -d "$node" --stream-mmap --stream-count=3 --stream-to=/tmp/frames 2>/dev/null
    size=$(stat -c %s /tmp/frames)
    [ "$size" -eq $((3 * frame)) ] ||
        fail "3 frames of $fourcc came to $size bytes, not $((3 * frame))"
done
echo "vivid_formats: YUYV and NV12 listed and streamed from $node"
