// Thin wrappers over the platform's sound buffers: each answers -1 while the
// slot holds no buffer, so callers can walk all ten slots of a sound.
#include "engine/sound/sound.h"
#include "platform/audio.h"

namespace {
// Copies the six PCM fields one by one into the platform's own format struct. Value-initialising
// it first leaves any other fields zero.
AudioPcmFormat ToPlatform(const PLAT_WAVEFORMATEX* f) {
  AudioPcmFormat p{};
  p.formatTag = f->formatTag;
  p.channels = f->channels;
  p.samplesPerSec = f->samplesPerSec;
  p.avgBytesPerSec = f->avgBytesPerSec;
  p.blockAlign = f->blockAlign;
  p.bitsPerSample = f->bitsPerSample;
  return p;
}
}  // namespace

// On a null argument or a failed platform create it answers -1 and leaves b as it was. On success
// it overwrites b without releasing a buffer b may already hold, so callers must release first.
int SoundBufferCreate(SoundBuffer* b, uint32_t flags, uint32_t bytes, const PLAT_WAVEFORMATEX* f) {
  if (!b || !f) return -1;
  AudioPcmFormat pf = ToPlatform(f);
  AudioBufferDesc desc{flags, bytes, &pf};
  AudioBuffer* ab = AudioCreateBuffer(&desc);
  if (!ab) return -1;
  b->valid = 1;
  b->buffer = ab;
  b->loop = 0;
  return 0;
}

// Gives dst its own platform buffer made from src's buffer, with loop cleared. As with create, any
// buffer dst held before is overwritten, not released.
int SoundBufferDuplicate(SoundBuffer* dst, const SoundBuffer* src) {
  if (!dst || !src || !src->valid) return -1;
  AudioBuffer* ab = AudioDuplicateBuffer(src->buffer);
  if (!ab) return -1;
  dst->valid = 1;
  dst->buffer = ab;
  dst->loop = 0;
  return 0;
}

// Clearing valid after the release makes every later call on this slot answer -1 instead of
// touching the released buffer.
int SoundBufferRelease(SoundBuffer* b) {
  if (!b || !b->valid) return -1;
  AudioReleaseBuffer(b->buffer);
  b->valid = 0;
  b->buffer = nullptr;
  return 0;
}

// Any nonzero loop is stored as 1, so b->loop always reads 0 or 1 afterwards.
int SoundBufferPlay(SoundBuffer* b, int loop) {
  if (!b || !b->valid) return -1;
  b->loop = loop ? 1 : 0;
  return AudioPlay(b->buffer, b->loop);
}

int SoundBufferStop(SoundBuffer* b) {
  if (!b || !b->valid) return -1;
  return AudioStop(b->buffer);
}

// A failed status query also answers -1. Callers that compare with 1 therefore treat both failure
// and an invalid slot as not playing.
int SoundBufferIsPlaying(SoundBuffer* b) {
  if (!b || !b->valid) return -1;
  uint32_t status = 0;
  if (AudioGetStatus(b->buffer, &status) != 0) return -1;
  return (status & AUDIO_STATUS_PLAYING) ? 1 : 0;
}

int SoundBufferLock(SoundBuffer* b, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
                    void** p2, uint32_t* n2) {
  if (!b || !b->valid) return -1;
  return AudioLock(b->buffer, offset, bytes, p1, n1, p2, n2, 0);
}

int SoundBufferUnlock(SoundBuffer* b, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  if (!b || !b->valid) return -1;
  return AudioUnlock(b->buffer, p1, n1, p2, n2);
}

int SoundBufferSetVolume(SoundBuffer* b, int v) {
  if (!b || !b->valid) return -1;
  return AudioSetVolume(b->buffer, v);
}

// A failed volume query answers -1 as well, just like an invalid slot.
int SoundBufferGetVolume(SoundBuffer* b) {
  if (!b || !b->valid) return -1;
  int v = 0;
  if (AudioGetVolume(b->buffer, &v) != 0) return -1;
  return v;
}

int SoundBufferSetPan(SoundBuffer* b, int p) {
  if (!b || !b->valid) return -1;
  return AudioSetPan(b->buffer, p);
}

// Also refuses a null p, so the platform call never writes through a null pointer.
int SoundBufferGetPan(SoundBuffer* b, int* p) {
  if (!b || !b->valid || !p) return -1;
  return AudioGetPan(b->buffer, p);
}

int SoundBufferSetFrequency(SoundBuffer* b, int hz) {
  if (!b || !b->valid) return -1;
  return AudioSetFrequency(b->buffer, hz);
}

// As with volume, a failed query is folded into -1.
int SoundBufferGetFrequency(SoundBuffer* b) {
  if (!b || !b->valid) return -1;
  int hz = 0;
  if (AudioGetFrequency(b->buffer, &hz) != 0) return -1;
  return hz;
}

int SoundBufferGetPosition(SoundBuffer* b, uint32_t* play, uint32_t* write) {
  if (!b || !b->valid) return -1;
  return AudioGetCurrentPosition(b->buffer, play, write);
}

int SoundBufferSetPosition(SoundBuffer* b, uint32_t pos) {
  if (!b || !b->valid) return -1;
  return AudioSetCurrentPosition(b->buffer, pos);
}
