#!/bin/sh
# Makes the 60-second inputs of the decoding benchmark in the folder given:
# bench60.ogg (oggenc -q 3) and bench60.mp3 (lame 128 kbit/s CBR), both
# 44100 Hz stereo. Needs sox, oggenc and lame.
set -e
out="$1"
mkdir -p "$out"
sox -n -r 44100 -c 2 -b 16 "$out/bench60.wav" synth 60 sine 200-2000 pinknoise remix 1 2 gain -8
oggenc -Q -q 3 -o "$out/bench60.ogg" "$out/bench60.wav"
lame --quiet -b 128 "$out/bench60.wav" "$out/bench60.mp3"
rm -f "$out/bench60.wav"
