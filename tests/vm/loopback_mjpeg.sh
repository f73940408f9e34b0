#!/usr/bin/env bash
# In the guest, with v4l2loopback loaded as /dev/video10: ffmpeg feeds it Motion-JPEG, and the
# node then captures as MJPG, its frames whole JPEG pictures of the size fed.
set -euo pipefail
fail() { echo "loopback_mjpeg: $*" >&2; exit 1; }
node=/dev/video10
[ -c "$node" ] || fail "no $node: $(ls /dev/video* 2>&1)"

ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i testsrc2=size=640x480:rate=30 \
    -pix_fmt yuvj422p -c:v mjpeg -q:v 5 -f v4l2 "$node" & feed=$!
trap 'kill $feed 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    fmt=$(v4l2-ctl -d "$node" --get-fmt-video 2>/dev/null) && grep -q "'MJPG'" <<<"$fmt" && break
    kill -0 $feed 2>/dev/null || fail "ffmpeg stopped feeding $node"
    sleep 0.1
done
grep -q "Pixel Format *: 'MJPG'" <<<"$fmt" || fail "$node does not capture as MJPG:
$fmt"
grep -q "Width/Height *: 640/480" <<<"$fmt" || fail "$node is not 640 × 480:
$fmt"

v4l2-ctl -d "$node" --stream-mmap --stream-count=3 --stream-to=/tmp/frames.mjpg 2>/dev/null
# ffprobe decodes every frame: a torn or empty buffer would not read as 3 pictures of 640 × 480.
read -r got < <(ffprobe -v error -f mjpeg -count_frames \
    -show_entries stream=width,height,nb_read_frames -of csv=p=0 /tmp/frames.mjpg)
[ "$got" = "640,480,3" ] || fail "the captured frames read as '$got', not 640,480,3"
echo "loopback_mjpeg: $node captures MJPG, 3 frames of 640 × 480 decoded"
