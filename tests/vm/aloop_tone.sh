#!/usr/bin/env bash
# In the guest, with snd-aloop loaded: a 1 kHz tone played into one side of the loopback card is
# recorded from the other side, loud and at its pitch.
set -euo pipefail
fail() { echo "aloop_tone: $*" >&2; exit 1; }

grep -q Loopback /proc/asound/cards || fail "no loopback card: $(cat /proc/asound/cards)"
fmt=(-f S16_LE -r 48000 -c 2)
sox -n -r 48000 -c 2 -b 16 /tmp/tone.wav synth 1.5 sine 1000 gain -6
# What is played on device 0 comes out of device 1, same substream. The recording ends a little
# after the tone, however late the emulated machine started playing it.
arecord -q -D hw:Loopback,1,0 "${fmt[@]}" -d 10 /tmp/heard.wav & rec=$!
sleep 0.3
aplay -q -D hw:Loopback,0,0 /tmp/tone.wav
sleep 0.2
kill -INT $rec
wait $rec || true

# Each channel, from where the tone begins, for one second of it.
for ch in 1 2; do
    stats=$(sox /tmp/heard.wav -n remix "$ch" silence 1 0.01 1% trim 0 1 stat 2>&1)
    rms=$(awk '/^RMS +amplitude/ {print $3}' <<<"$stats")
    freq=$(awk '/^Rough +frequency/ {print $3}' <<<"$stats")
    echo "aloop_tone: channel $ch recorded at RMS $rms, about $freq Hz"
    # The tone's RMS is 0.35 (a sine at -6 dB).
    awk -v r="$rms" 'BEGIN { exit !(r > 0.3 && r < 0.4) }' ||
        fail "channel $ch is not the tone's loudness:
$stats"
    awk -v f="$freq" 'BEGIN { exit !(f > 980 && f < 1020) }' || fail "channel $ch is not the tone:
$stats"
done
