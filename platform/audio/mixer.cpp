// Software mixer and the DirectSound-shaped buffers it plays.
//
// Positions are 32.32 fixed-point sample frames of the buffer's own data, so
// a buffer at the device rate advances by exactly one frame per output frame
// and its samples reach the output unchanged (volume 0, pan 0): captures of
// 44100 Hz material are bit-exact. Other rates are linearly interpolated.
#include "platform/audio/mixer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/services.h"

// Shared PCM storage. refs counts the buffers that point at it: creation sets 1, duplication adds
// one, and release or device close takes one away, freeing the bytes only at zero.
struct AudioData {
  int refs;
  uint8_t* bytes;
  uint32_t size;
};

// A node in the doubly linked list headed by Mixer().head, which MixInto walks in each period. The
// primary buffer has null data, no frames and no step, so the mixer never reads it.
struct AudioBuffer {
  AudioBuffer* prev;
  AudioBuffer* next;
  AudioData* data;            // null for the primary buffer
  uint32_t flags;
  AudioPcmFormat format;
  uint32_t frames;            // whole frames in the data
  int playing;
  int looping;
  // The upper 32 bits are the frame index into the data and the lower 32 bits are the fraction, so
  // advancing one data frame adds 1 << 32.
  uint64_t pos;               // 32.32 frames
  uint64_t step;              // 32.32 frames per output frame
  int volume, pan, frequency;
  // 65536 is unity gain. Gains are recomputed from volume and pan by UpdateGains whenever either
  // changes, never read from them while mixing.
  int32_t gainL, gainR;       // Q16
};

namespace {

// Every field is read and written under mutex. acc is the int32 stereo accumulator, grown but
// never shrunk, and leadFrames sets how far the write cursor runs ahead of the play cursor.
struct MixerState {
  std::mutex mutex;
  int open = 0;
  int frozen = 0;
  int leadFrames = 0;
  MixerTapFn tap = nullptr;
  void* tapContext = nullptr;
  const AudioBackend* backend = nullptr;
  AudioBuffer* head = nullptr;
  int32_t* acc = nullptr;
  int accFrames = 0;
};

// A function-local static, built on first use, so the state exists before any device opens.
MixerState& Mixer() {
  static MixerState state;
  return state;
}

// Converts hundredths of a decibel to Q16 amplitude: -2000 gives 65536 * 10^-1 = 6553.6, rounded
// to 6554, and -600 gives about 32845. It never boosts: 0 and above give unity, -10000 and below
// give 0.
int32_t GainQ16(int centibels) {
  if (centibels <= AUDIO_VOLUME_MIN) return 0;
  if (centibels >= 0) return 65536;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, centibels / 2000.0)));
}

// A positive pan attenuates the left channel, a negative one the right, by
// the pan value in hundredths of a decibel on top of the volume.
void UpdateGains(AudioBuffer* b) {
  // With volume 0 and pan 2000, left = -2000 (gain 6554) and right = 0 (gain 65536). A sum below
  // -10000 is simply silent.
  int left = b->volume + (b->pan > 0 ? -b->pan : 0);
  int right = b->volume + (b->pan < 0 ? b->pan : 0);
  b->gainL = GainQ16(left);
  b->gainR = GainQ16(right);
}

// Frequency 0 falls back to the data's own rate. At 44100 Hz the rounding leaves the step at
// exactly 1 << 32, and at 22050 Hz at exactly 0x80000000, so neither gains drift.
void UpdateStep(AudioBuffer* b) {
  uint64_t hz = b->frequency ? static_cast<uint64_t>(b->frequency) : b->format.samplesPerSec;
  // Rounded up, so that whole periods of output land on whole frames.
  b->step = ((hz << 32) + AUDIO_DEVICE_RATE - 1) / AUDIO_DEVICE_RATE;
}

// blockAlign must equal channels * bits / 8, so stereo 16-bit needs 4 and mono 24-bit needs 3. The
// rate must lie within 100 .. 200000 Hz.
bool ValidPcm(const AudioPcmFormat* f) {
  if (!f || f->formatTag != 1) return false;
  if (f->channels != 1 && f->channels != 2) return false;
  if (f->bitsPerSample != 8 && f->bitsPerSample != 16 && f->bitsPerSample != 24 &&
      f->bitsPerSample != 32)
    return false;
  if (f->blockAlign != f->channels * f->bitsPerSample / 8) return false;
  return f->samplesPerSec >= AUDIO_FREQUENCY_MIN && f->samplesPerSec <= AUDIO_FREQUENCY_MAX;
}

// Yields left and right in the signed 16-bit range; mono copies left into right. For 24-bit,
// kBytes is 3, so bytes 1 and 2 are read. Unsigned 8-bit is re-centred: 0x80 gives 0 and 0xFF
// gives 32512.
template <int CH, int BITS>
inline void ReadFrame(const uint8_t* d, uint32_t idx, int& l, int& r) {
  if constexpr (BITS == 16) {
    const uint8_t* p = d + static_cast<size_t>(idx) * CH * 2;
    l = static_cast<int16_t>(p[0] | (p[1] << 8));
    r = CH == 2 ? static_cast<int16_t>(p[2] | (p[3] << 8)) : l;
  } else if constexpr (BITS == 24 || BITS == 32) {
    // Wider samples keep their top 16 bits: the output is 16-bit anyway.
    constexpr int kBytes = BITS / 8;
    const uint8_t* p = d + static_cast<size_t>(idx) * CH * kBytes;
    l = static_cast<int16_t>(p[kBytes - 2] | (p[kBytes - 1] << 8));
    r = CH == 2 ? static_cast<int16_t>(p[2 * kBytes - 2] | (p[2 * kBytes - 1] << 8)) : l;
  } else {
    const uint8_t* p = d + static_cast<size_t>(idx) * CH;
    l = (p[0] - 128) * 256;
    r = CH == 2 ? (p[1] - 128) * 256 : l;
  }
}

// Adds frames output frames of one voice into acc, advancing pos by step each time. The result is
// written back to b->pos only at the end, and a one-shot that runs out clears playing.
template <int CH, int BITS>
void MixVoice(AudioBuffer* b, int32_t* acc, int frames) {
  const uint8_t* d = b->data->bytes;
  const uint32_t n = b->frames;
  const uint64_t end = static_cast<uint64_t>(n) << 32;
  const uint64_t step = b->step;
  const int32_t gl = b->gainL, gr = b->gainR;
  uint64_t pos = b->pos;
  for (int i = 0; i < frames; ++i) {
    uint32_t idx = static_cast<uint32_t>(pos >> 32);
    // Takes the top 15 bits of the fraction, so pos = 0x1_8000_0000 gives idx 1 and frac 0x4000:
    // halfway between frames 1 and 2.
    int frac = static_cast<int>((pos >> 17) & 0x7FFF);
    int l, r;
    ReadFrame<CH, BITS>(d, idx, l, r);
    if (frac) {
      uint32_t next = idx + 1;
      // Past the last frame, a looping voice interpolates toward frame 0, while a one-shot holds
      // its last frame rather than reading past the data.
      if (next >= n) next = b->looping ? 0 : idx;
      int l1, r1;
      ReadFrame<CH, BITS>(d, next, l1, r1);
      l += ((l1 - l) * frac) >> 15;
      r += ((r1 - r) * frac) >> 15;
    }
    // A 16-bit sample times a gain of at most 65536 still fits in int32 before the shift.
    acc[2 * i] += (l * gl) >> 16;
    acc[2 * i + 1] += (r * gr) >> 16;
    pos += step;
    if (pos >= end) {
      if (b->looping) {
        // Keeps the overshoot fraction, and also covers a step longer than the whole buffer.
        pos %= end;
      } else {
        // A one-shot buffer that runs out stops and rewinds, as the
        // hardware buffers this models do.
        b->playing = 0;
        pos = 0;
        break;
      }
    }
  }
  b->pos = pos;
}

// Dispatches to the template for the voice's layout. The default case serves 32-bit, the only
// width left after ValidPcm.
void MixAny(AudioBuffer* b, int32_t* acc, int frames) {
  if (b->frames == 0) {
    b->playing = 0;
    return;
  }
  const bool stereo = b->format.channels == 2;
  switch (b->format.bitsPerSample) {
    case 8: stereo ? MixVoice<2, 8>(b, acc, frames) : MixVoice<1, 8>(b, acc, frames); break;
    case 16: stereo ? MixVoice<2, 16>(b, acc, frames) : MixVoice<1, 16>(b, acc, frames); break;
    case 24: stereo ? MixVoice<2, 24>(b, acc, frames) : MixVoice<1, 24>(b, acc, frames); break;
    default: stereo ? MixVoice<2, 32>(b, acc, frames) : MixVoice<1, 32>(b, acc, frames); break;
  }
}

inline int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// Every public entry takes the lock and lets a virtual-time backend render
// what is due first, so a change lands exactly at the moment it is made.
struct Session {
  std::unique_lock<std::mutex> lock;
  Session() : lock(Mixer().mutex) {
    MixerState& m = Mixer();
    if (m.open && m.backend && m.backend->catchUp) m.backend->catchUp();
  }
};

// The whole frame under pos; 0 for a buffer with no frames.
uint32_t PlayFrame(const AudioBuffer* b) {
  return b->frames ? static_cast<uint32_t>(b->pos >> 32) : 0;
}

// False when the accumulator cannot grow (the period is then silent).
bool MixInto(MixerState& m, int16_t* out, int frames) {
  if (m.accFrames < frames) {
    int32_t* grown = static_cast<int32_t*>(std::realloc(m.acc, static_cast<size_t>(frames) * 8));
    if (!grown) return false;
    m.acc = grown;
    m.accFrames = frames;
  }
  std::memset(m.acc, 0, static_cast<size_t>(frames) * 8);
  for (AudioBuffer* b = m.head; b; b = b->next)
    if (b->playing && b->data) MixAny(b, m.acc, frames);
  for (int i = 0; i < frames * 2; ++i) out[i] = Saturate(m.acc[i]);
  return true;
}

}  // namespace

// Lets a backend take the same lock before calling MixerRenderLocked.
std::mutex& MixerMutex() { return Mixer().mutex; }

// A negative lead counts as 0.
void MixerSetLeadFrames(int frames) { Mixer().leadFrames = frames < 0 ? 0 : frames; }

int MixerIsFrozen() { return Mixer().frozen; }

void MixerSetTap(MixerTapFn fn, void* context) {
  std::lock_guard<std::mutex> guard(Mixer().mutex);
  Mixer().tap = fn;
  Mixer().tapContext = context;
}

// The caller must hold the mutex. out takes frames * 4 bytes, and the tap sees exactly what was
// output, silence included.
void MixerRenderLocked(int16_t* out, int frames) {
  MixerState& m = Mixer();
  if (frames <= 0) return;
  if (m.frozen || !MixInto(m, out, frames)) std::memset(out, 0, static_cast<size_t>(frames) * 4);
  if (m.tap) m.tap(out, frames, m.tapContext);
}

// The locking form, for callers that do not already hold the mutex.
void MixerRender(int16_t* out, int frames) {
  std::lock_guard<std::mutex> guard(Mixer().mutex);
  MixerRenderLocked(out, frames);
}

// ---------------------------------------------------------------------------
// Device

int AudioOpenDevice() {
  // open is set before backend->open runs, and the lock is released around it so that a callback
  // pulling at once can take it. The relock is needed because the guard unlocks on return.
  MixerState& m = Mixer();
  std::lock_guard<std::mutex> guard(m.mutex);
  if (m.open) return -1;
  const AudioBackend* backend = PlatGetServices().audio;
  m.backend = backend;
  m.frozen = 0;
  m.leadFrames = 0;
  // The backend may start pulling at once: mark open first so that its
  // callback finds the mixer ready, and take it back on failure.
  m.open = 1;
  m.mutex.unlock();
  int rc = backend->open();
  m.mutex.lock();
  if (rc != 0) {
    m.open = 0;
    m.backend = nullptr;
    return -1;
  }
  return 0;
}

// backend->close runs without the lock so that a callback still waiting on it can finish.
// Afterwards every AudioBuffer pointer a caller still holds is freed and must not be used.
int AudioCloseDevice() {
  MixerState& m = Mixer();
  const AudioBackend* backend;
  {
    std::lock_guard<std::mutex> guard(m.mutex);
    if (!m.open) return -1;
    backend = m.backend;
  }
  backend->close();   // stops pulling; renders what is still due
  std::lock_guard<std::mutex> guard(m.mutex);
  while (m.head) {
    AudioBuffer* b = m.head;
    m.head = b->next;
    // Data shared with duplicates is freed only when its last reference goes.
    if (b->data && --b->data->refs == 0) {
      std::free(b->data->bytes);
      delete b->data;
    }
    delete b;
  }
  std::free(m.acc);
  m.acc = nullptr;
  m.accFrames = 0;
  m.open = 0;
  m.frozen = 0;
  m.backend = nullptr;
  return 0;
}

int AudioIsDeviceOpen() {
  std::lock_guard<std::mutex> guard(Mixer().mutex);
  return Mixer().open;
}

// Reports fixed software-mixer capabilities, and only while the device is open.
int AudioGetCaps(AudioCaps* caps) {
  if (!caps) return -1;
  std::lock_guard<std::mutex> guard(Mixer().mutex);
  if (!Mixer().open) return -1;
  caps->flags = AUDIO_CAPS_PRIMARYMONO | AUDIO_CAPS_PRIMARYSTEREO | AUDIO_CAPS_PRIMARY8BIT |
                AUDIO_CAPS_PRIMARY16BIT | AUDIO_CAPS_SECONDARYMONO |
                AUDIO_CAPS_SECONDARYSTEREO | AUDIO_CAPS_SECONDARY8BIT |
                AUDIO_CAPS_SECONDARY16BIT;
  caps->minSecondarySampleRate = AUDIO_FREQUENCY_MIN;
  caps->maxSecondarySampleRate = AUDIO_FREQUENCY_MAX;
  caps->totalHwMemBytes = 0;   // everything is mixed in software
  caps->freeHwMemBytes = 0;
  return 0;
}

// With the device closed this asks the platform's backend directly. The callback runs outside the
// lock.
int AudioEnumerateDevices(AudioEnumFn fn, void* ctx) {
  const AudioBackend* backend;
  {
    std::lock_guard<std::mutex> guard(Mixer().mutex);
    backend = Mixer().open ? Mixer().backend : nullptr;
  }
  if (!backend) backend = PlatGetServices().audio;
  return backend->enumerate(fn, ctx);
}

// Returns "none" while the device is closed.
const char* AudioGetDriverName() {
  std::lock_guard<std::mutex> guard(Mixer().mutex);
  MixerState& m = Mixer();
  return m.open && m.backend ? m.backend->driverName() : "none";
}

// Going through Session lets a virtual-time backend render everything due before the freeze takes
// effect.
void AudioFreezeMixer(int freeze) {
  Session s;
  Mixer().frozen = freeze ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Buffers

constexpr uint32_t kMaxBufferBytes = 256u << 20;

namespace {
// Pushes onto the front of the list; the caller holds the lock.
void LinkBuffer(AudioBuffer* b) {
  MixerState& m = Mixer();
  b->prev = nullptr;
  b->next = m.head;
  if (m.head) m.head->prev = b;
  m.head = b;
}
}  // namespace

// Secondary buffers need 4 .. 256 MB that divide evenly into frames.
AudioBuffer* AudioCreateBuffer(const AudioBufferDesc* desc) {
  if (!desc) return nullptr;
  Session s;
  if (!Mixer().open) return nullptr;
  AudioBuffer* b = new (std::nothrow) AudioBuffer{};
  if (!b) return nullptr;
  b->flags = desc->flags;
  if (desc->flags & AUDIO_BUFFER_PRIMARY) {
    // The primary buffer has no data of its own: the mixer's output format is
    // fixed, so its format is only remembered.
    b->format = AudioPcmFormat{1, 2, AUDIO_DEVICE_RATE, AUDIO_DEVICE_RATE * 4, 4, 16};
    UpdateGains(b);
    LinkBuffer(b);
    return b;
  }
  if (!ValidPcm(desc->format) || desc->bytes < 4 || desc->bytes > kMaxBufferBytes ||
      desc->bytes % desc->format->blockAlign != 0) {
    delete b;
    return nullptr;
  }
  b->format = *desc->format;
  // The caller's avgBytesPerSec is replaced: 22050 Hz stereo 16-bit gives 22050 * 4 = 88200.
  b->format.avgBytesPerSec = b->format.samplesPerSec * b->format.blockAlign;
  b->data = new (std::nothrow) AudioData{1, nullptr, desc->bytes};
  if (!b->data) {
    delete b;
    return nullptr;
  }
  b->data->bytes = static_cast<uint8_t*>(std::malloc(desc->bytes));
  if (!b->data->bytes) {
    delete b->data;
    delete b;
    return nullptr;
  }
  // Filled with silence: 0x80 is zero for unsigned 8-bit, as ReadFrame maps it.
  std::memset(b->data->bytes, b->format.bitsPerSample == 8 ? 0x80 : 0, desc->bytes);
  b->frames = desc->bytes / b->format.blockAlign;
  UpdateGains(b);
  UpdateStep(b);
  LinkBuffer(b);
  return b;
}

// Copies volume, pan, frequency, step and gains but starts stopped at position 0. LinkBuffer
// overwrites the copied list links, and the primary buffer cannot be duplicated.
AudioBuffer* AudioDuplicateBuffer(AudioBuffer* source) {
  if (!source) return nullptr;
  Session s;
  if (!Mixer().open || !source->data) return nullptr;
  AudioBuffer* b = new (std::nothrow) AudioBuffer{};
  if (!b) return nullptr;
  *b = *source;
  b->playing = 0;
  b->looping = 0;
  b->pos = 0;
  b->data->refs++;
  LinkBuffer(b);
  return b;
}

// Unlinks the buffer from the list, drops its data reference and frees it.
void AudioReleaseBuffer(AudioBuffer* b) {
  if (!b) return;
  Session s;
  MixerState& m = Mixer();
  if (b->prev) b->prev->next = b->next;
  else if (m.head == b) m.head = b->next;
  if (b->next) b->next->prev = b->prev;
  if (b->data && --b->data->refs == 0) {
    std::free(b->data->bytes);
    delete b->data;
  }
  delete b;
}

// Only the primary buffer takes a format, and that format is only stored: the mixer's output stays
// at 44100 Hz stereo 16-bit.
int AudioSetFormat(AudioBuffer* b, const AudioPcmFormat* format) {
  if (!b || !format) return -1;
  Session s;
  if (!(b->flags & AUDIO_BUFFER_PRIMARY) || !ValidPcm(format)) return -1;
  b->format = *format;
  return 0;
}

int AudioGetFormat(AudioBuffer* b, AudioPcmFormat* format) {
  if (!b || !format) return -1;
  Session s;
  *format = b->format;
  return 0;
}

// Reports 0 for the primary buffer.
int AudioGetBufferBytes(AudioBuffer* b) {
  if (!b) return -1;
  Session s;
  return b->data ? static_cast<int>(b->data->size) : 0;
}

// Keeps pos, so a stopped buffer resumes where it stopped, while one that ran out was already
// rewound by MixVoice.
int AudioPlay(AudioBuffer* b, int looping) {
  if (!b) return -1;
  Session s;
  b->playing = 1;
  b->looping = looping ? 1 : 0;
  return 0;
}

int AudioStop(AudioBuffer* b) {
  if (!b) return -1;
  Session s;
  b->playing = 0;
  return 0;
}

int AudioGetStatus(AudioBuffer* b, uint32_t* status) {
  if (!b || !status) return -1;
  Session s;
  *status = 0;
  if (b->playing) *status = AUDIO_STATUS_PLAYING | (b->looping ? uint32_t{AUDIO_STATUS_LOOPING} : 0u);
  return 0;
}

// The pointers lead straight into the shared PCM, so duplicates hear what is written. With size
// 8000, offset 6000 and 4000 bytes, the first part is 2000 bytes from 6000 and the second is 2000
// bytes from 0; p2 and n2 are required only when the span wraps.
int AudioLock(AudioBuffer* b, uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1,
              void** p2, uint32_t* n2, uint32_t flags) {
  if (!b || !p1 || !n1) return -1;
  Session s;
  if (!b->data) return -1;
  uint32_t size = b->data->size;
  if (flags & AUDIO_LOCK_FROMWRITECURSOR) {
    // The lead is rounded up to whole data frames: 1024 lead frames at a 22050 Hz step give 512.
    // Unlike AudioGetCurrentPosition, it applies even when the buffer is stopped.
    uint32_t lead = static_cast<uint32_t>(
        (static_cast<uint64_t>(Mixer().leadFrames) * b->step + 0xFFFFFFFFull) >> 32);
    offset = static_cast<uint32_t>((PlayFrame(b) + lead) % b->frames) * b->format.blockAlign;
  }
  if (flags & AUDIO_LOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return -1;
  uint32_t first = size - offset < bytes ? size - offset : bytes;
  *p1 = b->data->bytes + offset;
  *n1 = first;
  if (bytes > first && (!p2 || !n2)) return -1;
  if (p2) *p2 = bytes > first ? b->data->bytes : nullptr;
  if (n2) *n2 = bytes - first;
  return 0;
}

// Nothing is copied back because the lock handed out the storage itself. This only checks that
// each part lies within the data.
int AudioUnlock(AudioBuffer* b, void* p1, uint32_t n1, void* p2, uint32_t n2) {
  if (!b) return -1;
  Session s;
  if (!b->data) return -1;
  // The parts must be ones a lock could have handed out.
  uint8_t* base = b->data->bytes;
  uint32_t size = b->data->size;
  auto inside = [&](void* p, uint32_t n) {
    if (!p) return n == 0;
    uint8_t* q = static_cast<uint8_t*>(p);
    return q >= base && q <= base + size && n <= static_cast<uint32_t>(base + size - q);
  };
  return inside(p1, n1) && inside(p2, n2) ? 0 : -1;
}

// Rejects out-of-range values rather than clamping them.
int AudioSetVolume(AudioBuffer* b, int volume) {
  if (!b || volume < AUDIO_VOLUME_MIN || volume > AUDIO_VOLUME_MAX) return -1;
  Session s;
  b->volume = volume;
  UpdateGains(b);
  return 0;
}

int AudioGetVolume(AudioBuffer* b, int* volume) {
  if (!b || !volume) return -1;
  Session s;
  *volume = b->volume;
  return 0;
}

int AudioSetPan(AudioBuffer* b, int pan) {
  if (!b || pan < AUDIO_PAN_LEFT || pan > AUDIO_PAN_RIGHT) return -1;
  Session s;
  b->pan = pan;
  UpdateGains(b);
  return 0;
}

int AudioGetPan(AudioBuffer* b, int* pan) {
  if (!b || !pan) return -1;
  Session s;
  *pan = b->pan;
  return 0;
}

// Only the step changes, so the position holds. Zero restores the data's rate, and the primary
// buffer is refused.
int AudioSetFrequency(AudioBuffer* b, int hz) {
  if (!b) return -1;
  if (hz != AUDIO_FREQUENCY_ORIGINAL && (hz < AUDIO_FREQUENCY_MIN || hz > AUDIO_FREQUENCY_MAX))
    return -1;
  Session s;
  if (!b->data) return -1;
  b->frequency = hz;
  UpdateStep(b);
  return 0;
}

// Reports the data's rate when no frequency is set.
int AudioGetFrequency(AudioBuffer* b, int* hz) {
  if (!b || !hz) return -1;
  Session s;
  *hz = b->frequency ? b->frequency : static_cast<int>(b->format.samplesPerSec);
  return 0;
}

// The write cursor wraps around the data: with 1000 frames, play frame 900 and a lead of 200, it
// is frame 100. When stopped it equals the play cursor.
int AudioGetCurrentPosition(AudioBuffer* b, uint32_t* play, uint32_t* write) {
  if (!b) return -1;
  Session s;
  if (!b->data) {
    if (play) *play = 0;
    if (write) *write = 0;
    return 0;
  }
  uint32_t frame = PlayFrame(b);
  if (play) *play = frame * b->format.blockAlign;
  if (write) {
    uint32_t lead = b->playing ? static_cast<uint32_t>(
        (static_cast<uint64_t>(Mixer().leadFrames) * b->step + 0xFFFFFFFFull) >> 32) : 0;
    *write = static_cast<uint32_t>((frame + lead) % b->frames) * b->format.blockAlign;
  }
  return 0;
}

// Rounds down to a frame and clears the fraction: byte 10 with blockAlign 4 becomes frame 2, which
// reads back as byte 8.
int AudioSetCurrentPosition(AudioBuffer* b, uint32_t play) {
  if (!b) return -1;
  Session s;
  if (!b->data || play >= b->data->size) return -1;
  b->pos = static_cast<uint64_t>(play / b->format.blockAlign) << 32;
  return 0;
}
