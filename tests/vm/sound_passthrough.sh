#!/usr/bin/env bash
# In the guest, with snd-aloop loaded as "snd-aloop pcm_substreams=2": the real viewer, on Xvfb,
# passes the loopback card's sound through with the delay its settings ask for. Tone bursts
# played with aplay reach the viewer's input, and what it plays is recorded with arecord, loud
# and at the tone's pitch; against a direct loop recorded in step with it, the bursts come out
# later by the pipe's own latency alone at audio_delay 0, and by that plus the set delay, within
# one block, at the delay given.
#   sound_passthrough.sh ORLAVO BURSTS DELAY_MS
# BURSTS is orlavo-vm-sound-bursts (sound_bursts.cpp), which finds the bursts in a recording.
#
# The loopback card's wiring: what is played on device D, subdevice S is captured on device 1-D,
# subdevice S. PortAudio names hw:CARD,DEVICE and gets the first free subdevice of it, so the
# viewer's input and output are both "Loopback: PCM (hw:0,1)", which arecord leaves subdevice 0 of:
#   aplay ─┬─ playback 0,0 → capture 1,0 → viewer → playback 1,0 → capture 0,0 ─┬─ arecord
#          └─ playback 0,1 → capture 1,1 ──────────────────────────────────────┘
# aplay writes one four-channel file to both playbacks and arecord reads both captures as four
# channels, each through alsa-lib's multi plugin, which links its devices so that they start
# together: the direct pair is a reference in the same recording, free of when either program
# happened to start. Under a starved emulator the stream can lose samples: orlavo-vm-sound-bursts
# then takes the lag that two whole or broken bursts share, the smallest, and a run that tells
# none is made again.
# SOUND_KEEP=DIR (given with vm-run's --share DIR) keeps the recordings there, raw four-channel
# 32-bit float at 48 kHz, for a look at a failure.
set -uo pipefail
fail() { echo "sound_passthrough: $*" >&2; exit 1; }
orlavo=$1 bursts=$2 delay_ms=$3

grep -q Loopback /proc/asound/cards || fail "no loopback card: $(cat /proc/asound/cards)"
card=/proc/asound/Loopback
[ -e "$card/pcm1c/sub1" ] || fail "the loopback card has one subdevice per device"
device="Loopback: PCM (hw:0,1)"
RATE=48000
SETTLE_S=2
# The pipe's frames per callback, the steps of its delay line.
BLOCK=$(sed -n 's/^inline constexpr int BLOCK = \([0-9]*\);.*/\1/p' \
    "$(dirname "$0")/../../src/audio/audio_format.h")
[ -n "$BLOCK" ] || fail "no BLOCK in src/audio/audio_format.h"

home=/run/home
mkdir -p "$home"
cat >"$home/.asoundrc" <<'EOF'
pcm.sound_play {
    type multi
    slaves.pipe { pcm "hw:Loopback,0,0" channels 2 }
    slaves.direct { pcm "hw:Loopback,0,1" channels 2 }
    bindings.0 { slave pipe channel 0 }
    bindings.1 { slave pipe channel 1 }
    bindings.2 { slave direct channel 0 }
    bindings.3 { slave direct channel 1 }
}
pcm.sound_record {
    type multi
    slaves.pipe { pcm "hw:Loopback,0,0" channels 2 }
    slaves.direct { pcm "hw:Loopback,1,1" channels 2 }
    bindings.0 { slave pipe channel 0 }
    bindings.1 { slave pipe channel 1 }
    bindings.2 { slave direct channel 0 }
    bindings.3 { slave direct channel 1 }
}
EOF

# Four 1 kHz bursts of 0.25 s, 0.75 s apart, after 0.3 s of silence, the same on all four
# channels: a sine at -6 dB (amplitude 0.5, RMS 0.354), in the stream's own float format.
BURSTS=4
sox -n -r $RATE -c 4 -e floating-point -b 32 /tmp/bursts.wav \
    synth 0.25 sine 1000 gain -6 pad 0 0.5 repeat $((BURSTS - 1)) pad 0.3 0 ||
    fail "sox made no bursts"

Xvfb :9 -screen 0 1280x800x24 -nolisten tcp >/tmp/xvfb.log 2>&1 & xvfb=$!
app= rec=
trap 'kill $xvfb 2>/dev/null; [ -n "$app" ] && kill -9 $app 2>/dev/null;
      [ -n "$rec" ] && kill $rec 2>/dev/null' EXIT
export DISPLAY=:9 QT_QPA_PLATFORM=xcb
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

running() { grep -q "state: RUNNING" "$1/status" 2>/dev/null; }

# One run of the viewer at a delay: prints the lag of its recording behind the direct one, in
# frames, with orlavo-vm-sound-bursts's exit status (3: the recording tells no lag).
measure() {
    local delay=$1 settings=$home/.config/Orlavo/Orlavo.ini
    rm -rf "$home/.config"
    mkdir -p "$(dirname "$settings")"
    # No card, so that the viewer draws no video and leaves the emulated processors to the sound.
    # The devices quoted as the settings file writes them: unquoted, the comma makes a list.
    printf '[General]\nonboarded=true\ndevice=vivid\naudio_in="%s"\naudio_out="%s"\naudio_delay=%s\nvolume=100\n' \
        "$device" "$device" "$delay" >"$settings"

    arecord -q -D sound_record -t raw -f FLOAT_LE -r $RATE -c 4 -d 60 /tmp/heard.raw \
        2>/tmp/arecord.log & rec=$!
    for _ in $(seq 100); do running "$card/pcm0c/sub0" && running "$card/pcm1c/sub1" && break; sleep 0.05; done
    running "$card/pcm0c/sub0" || fail "arecord does not record: $(cat /tmp/arecord.log)"

    "$orlavo" >/tmp/orlavo.log 2>&1 & app=$!
    for _ in $(seq 300); do
        running "$card/pcm1c/sub0" && running "$card/pcm1p/sub0" && break
        kill -0 $app 2>/dev/null || fail "delay $delay: the viewer stopped: $(cat /tmp/orlavo.log)"
        sleep 0.1
    done
    running "$card/pcm1p/sub0" || fail "delay $delay: the viewer's stream does not run:
$(cat $card/pcm1c/sub0/status $card/pcm1p/sub0/status)"

    # The most the viewer's output can hold: a sample taken is written once its block is in,
    # where the output has room for that block.
    sed -n 's/^buffer_size: //p' $card/pcm1p/sub0/hw_params >/tmp/out_buffer
    # While the viewer starts, a late callback can leave the stream behind by a block or more
    # for a while; the bursts come after its busiest first seconds.
    sleep "$SETTLE_S"
    aplay -q -D sound_play /tmp/bursts.wav || fail "aplay failed"
    # The last burst's way through the viewer: its latency and the delay, generously.
    sleep 0.6
    kill -INT $rec
    wait $rec
    rec=
    kill -TERM $app
    wait $app
    local code=$?
    app=
    [ $code -eq 0 ] || fail "delay $delay: the viewer ended with status $code"

    [ -n "${SOUND_KEEP:-}" ] && cp /tmp/heard.raw "$SOUND_KEEP/heard_${delay}_$attempt.raw"
    "$bursts" /tmp/heard.raw $BURSTS 2>/tmp/bursts.log
    local status=$?
    [ $status -eq 1 ] && fail "delay $delay: the recording is not the bursts:
$(cat /tmp/bursts.log)"
    return $status
}

# The lag at a delay, in frames (see orlavo-vm-sound-bursts). A run that tells none, the stream
# having lost samples in too many bursts, is made again, twice at most.
lags_at() {
    local delay=$1 lag status attempt
    for attempt in 1 2 3; do
        lag=$(measure "$delay")
        status=$?
        if [ $status -eq 0 ]; then
            grep -v " 0 gaps" /tmp/bursts.log | sed "s/^/sound_passthrough: delay $delay: /" >&2
            echo "$lag"
            return 0
        fi
        [ $status -eq 3 ] || exit 1
        echo "sound_passthrough: delay $delay, run $attempt tells no lag:" >&2
        grep -v " 0 gaps" /tmp/bursts.log >&2
    done
    fail "delay $delay: no run told the lag"
}

t0=$(date +%s%N)
base=$(lags_at 0) || exit 1
out_buffer=$(cat /tmp/out_buffer)
set_lag=$(lags_at "$delay_ms") || exit 1
secs=$((($(date +%s%N) - t0) / 1000000))
added=$((set_lag - base))
ms() { awk -v f="$1" -v r=$RATE 'BEGIN { printf "%.2f", f * 1000 / r }'; }
echo "sound_passthrough: lag $base frames ($(ms "$base") ms) at delay 0 (output buffer" \
    "$out_buffer frames)," \
    "$set_lag frames ($(ms "$set_lag") ms) at $delay_ms ms: $added frames ($(ms "$added") ms)" \
    "added, in $secs ms"
# The delay line plays whole blocks, so the added delay is the set one rounded up to a block.
want=$((delay_ms * RATE / 1000))
# At delay 0 the line hands each block on in the callback that brought it: the lag is the
# driver's, a block taken and then written where the output had room for it, no more than the
# output's buffer.
[ "$base" -ge 0 ] && [ "$base" -le "$out_buffer" ] ||
    fail "the lag at delay 0 is $base frames, not 0 to the output's buffer of $out_buffer"
[ "$added" -ge "$want" ] && [ "$added" -le $((want + BLOCK)) ] ||
    fail "the added delay is $added frames, not $want to $((want + BLOCK))"
