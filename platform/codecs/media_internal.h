// The media framework's parts: the FFmpeg demuxers and decoders
// (media.cpp) and the MIDI synthesizer (midi.cpp).
#pragma once
#include <cstdint>

#include "platform/codec.h"

struct MidiRenderer;

// 1 when the image starts like a standard MIDI file.
int IsMidiImage(const void* bytes, int size);
// 0 when the header and every chunk the header announces lie inside the image.
int CheckMidiImage(const uint8_t* bytes, int size);
// Stereo frames at 44100 Hz the file renders to: the score's length by its
// tempo map, plus the release after it. -1 when the image is refused.
int64_t MidiEstimateFrames(const uint8_t* bytes, int size);
// A renderer at 44100 Hz, 16-bit stereo, over an image that outlives it.
// The synthesizer starts at the first read.
int MidiOpen(MidiRenderer** renderer, const void* bytes, int size);
// Up to `frames` stereo frames; 0 at the end.
int MidiRead(MidiRenderer* renderer, int16_t* out, int frames);
// 1 while the score has frames left to render.
int MidiHasMore(MidiRenderer* renderer);
void MidiClose(MidiRenderer* renderer);
// The synthesizer's float sample as 16-bit PCM: rounded, clamped.
int16_t MidiSampleToPcm16(float v);
