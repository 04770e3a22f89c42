#!/bin/sh
# Regenerates the decoding fixtures and, beside each, the PCM an outside
# decoder makes of it (16-bit signed little-endian, interleaved, no header):
#   sox for every WAVE kind, oggdec for Ogg Vorbis, mpg123 (gapless off) for MP3.
# Needs sox, oggenc/oggdec (vorbis-tools), lame and mpg123. Run from this folder.
set -e
cd "$(dirname "$0")"
# Intermediate files go to a private folder, removed on exit.
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# A source with a sweep and a little noise.
src() { # rate channels seconds out
  sox -n -r "$1" -b 16 -c 1 "$T"/qv_a.wav synth "$3" sine 300-3000 gain -6
  sox -n -r "$1" -b 16 -c 1 "$T"/qv_b.wav synth "$3" pinknoise gain -14
  sox -m "$T"/qv_a.wav "$T"/qv_b.wav -c "$2" "$4"
}
ref_sox() { sox "$1" -t raw -e signed-integer -b 16 -L "$2"; }

src 11025 1 0.2 "$T"/qv_m11.wav
src 22050 2 0.2 "$T"/qv_s22.wav
src 8000 1 0.5 "$T"/qv_m8.wav
src 22050 2 0.3 "$T"/qv_s22l.wav
src 44100 2 0.3 "$T"/qv_s44.wav
src 22050 1 0.6 "$T"/qv_m22.wav

# Plain PCM: 8/16-bit, mono/stereo.
sox "$T"/qv_m11.wav -b 8 -e unsigned pcm8_mono.wav
sox "$T"/qv_s22.wav -b 8 -e unsigned pcm8_stereo.wav
sox "$T"/qv_m11.wav -b 16 pcm16_mono.wav
sox "$T"/qv_s22.wav -b 16 pcm16_stereo.wav
for f in pcm8_mono pcm8_stereo; do sox $f.wav -t raw -e unsigned-integer -b 8 $f.ref; done
for f in pcm16_mono pcm16_stereo; do ref_sox $f.wav $f.ref; done

# 32-bit float (checked against the truncating formula, not against sox).
sox "$T"/qv_s22.wav -e floating-point -b 32 float32_stereo.wav

# Codec WAVE kinds.
sox "$T"/qv_s22l.wav -e ima-adpcm ima_stereo.wav
sox "$T"/qv_m8.wav -e ima-adpcm ima_mono.wav
sox "$T"/qv_m8.wav -e u-law mulaw_mono.wav
sox "$T"/qv_m8.wav -e a-law alaw_mono.wav
sox "$T"/qv_s22l.wav -e ms-adpcm msadpcm_stereo.wav
for f in ima_stereo ima_mono mulaw_mono alaw_mono msadpcm_stereo; do ref_sox $f.wav $f.ref; done

# Ogg Vorbis.
oggenc -Q -q 0 -o vorbis_stereo.ogg "$T"/qv_s44.wav
oggdec -Q -R -b 16 -e 0 -s 1 -o vorbis_stereo.ref vorbis_stereo.ogg

# MP3: CBR and VBR, each with an ID3v2 tag in front and an ID3v1 tag behind.
lame --quiet -b 96 --resample 44.1 --add-id3v2 --tt "Fixture CBR" --ta "QvLib tests" "$T"/qv_s44.wav cbr_tagged.mp3
lame --quiet -V 6 -m m --resample 22.05 --add-id3v2 --tt "Fixture VBR" --ta "QvLib tests" \
  "$T"/qv_m22.wav vbr_tagged.mp3
# .ref: the Info frame decoded as the silent frame it is, as the engine does.
# .noinfo.ref: mpg123's usual reading, which skips it (one frame shorter; the
# synthesis filter then runs one step out of phase, which moves a rare sample
# by one step of rounding).
for f in cbr_tagged vbr_tagged; do
  mpg123 -q --no-gapless --no-infoframe -e s16 -s $f.mp3 > $f.ref
  mpg123 -q --no-gapless -e s16 -s $f.mp3 > $f.noinfo.ref
done

rm -f "$T"/qv_*.wav
