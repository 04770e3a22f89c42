// The sound device: a DirectSound-shaped set of PCM buffers over one software
// mixer. Secondary buffers hold PCM of any layout (8/16/24/32-bit, mono/stereo,
// any rate); the mixer resamples every playing buffer to the device rate (44100 Hz
// stereo 16-bit), applies volume and pan, and sums with saturation.
//
// The SDL backend feeds SDL audio (its dummy driver when no output opens, so
// cursors still move in real time). The headless backend renders the same
// mixer in virtual time, catching up whenever a buffer is touched, and writes
// the output to QV_AUDIO_CAPTURE when the device closes.
//
// Cursors move only with audio the mixer has really rendered: the play cursor
// is where the mixer has consumed to, so a frozen mixer freezes them.
// Every call is thread-safe; all return 0 on success and -1 on failure unless
// stated otherwise.
#pragma once
#include <cstdint>

// PCM layout, the fields of a PLAT_WAVEFORMATEX in the same order and meaning.
struct AudioPcmFormat {
  uint16_t formatTag;        // 1 = PCM (the only tag buffers accept)
  uint16_t channels;         // 1 or 2
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;       // bytes per sample frame
  uint16_t bitsPerSample;    // 8 (unsigned), 16, 24 or 32 (signed)
};

// Buffer creation flags (the values DirectSound programmers know).
enum : uint32_t {
  AUDIO_BUFFER_PRIMARY = 0x00000001,
  AUDIO_BUFFER_STATIC = 0x00000002,
  AUDIO_BUFFER_LOCSOFTWARE = 0x00000008,
  AUDIO_BUFFER_CTRLFREQUENCY = 0x00000020,
  AUDIO_BUFFER_CTRLPAN = 0x00000040,
  AUDIO_BUFFER_CTRLVOLUME = 0x00000080,
  AUDIO_BUFFER_GLOBALFOCUS = 0x00008000,
  AUDIO_BUFFER_GETCURRENTPOSITION2 = 0x00010000,
};

struct AudioBufferDesc {
  uint32_t flags;
  uint32_t bytes;                  // secondary buffers: 4 .. 256 MB, whole frames
  const AudioPcmFormat* format;    // null for the primary buffer
};

// Status bits.
enum : uint32_t {
  AUDIO_STATUS_PLAYING = 0x1,
  AUDIO_STATUS_LOOPING = 0x4,
};

// Lock flags.
enum : uint32_t {
  AUDIO_LOCK_FROMWRITECURSOR = 0x1,
  AUDIO_LOCK_ENTIREBUFFER = 0x2,
};

// Ranges.
constexpr int AUDIO_VOLUME_MIN = -10000;   // hundredths of a decibel; silent
constexpr int AUDIO_VOLUME_MAX = 0;
constexpr int AUDIO_PAN_LEFT = -10000;
constexpr int AUDIO_PAN_RIGHT = 10000;
constexpr int AUDIO_FREQUENCY_ORIGINAL = 0;
constexpr int AUDIO_FREQUENCY_MIN = 100;
constexpr int AUDIO_FREQUENCY_MAX = 200000;
constexpr int AUDIO_DEVICE_RATE = 44100;   // the mixer's output: stereo s16

// Device capabilities.
enum : uint32_t {
  AUDIO_CAPS_PRIMARYMONO = 0x0001,
  AUDIO_CAPS_PRIMARYSTEREO = 0x0002,
  AUDIO_CAPS_PRIMARY8BIT = 0x0004,
  AUDIO_CAPS_PRIMARY16BIT = 0x0008,
  AUDIO_CAPS_SECONDARYMONO = 0x0100,
  AUDIO_CAPS_SECONDARYSTEREO = 0x0200,
  AUDIO_CAPS_SECONDARY8BIT = 0x0400,
  AUDIO_CAPS_SECONDARY16BIT = 0x0800,
};
struct AudioCaps {
  uint32_t flags;
  uint32_t minSecondarySampleRate;
  uint32_t maxSecondarySampleRate;
  uint32_t totalHwMemBytes;
  uint32_t freeHwMemBytes;
};

struct AudioBuffer;   // opaque

// Device. Open picks the backend the platform runs on; a second open fails.
int AudioOpenDevice();
int AudioCloseDevice();              // releases every buffer still alive
int AudioIsDeviceOpen();
int AudioGetCaps(AudioCaps* caps);
// Calls fn(module, description, ctx) for each output device the platform
// reports (the driver in use first); fn returns 0 to stop. Returns the count.
using AudioEnumFn = int (*)(const char* module, const char* description, void* ctx);
int AudioEnumerateDevices(AudioEnumFn fn, void* ctx);

// Buffers.
AudioBuffer* AudioCreateBuffer(const AudioBufferDesc* desc);   // null on failure
AudioBuffer* AudioDuplicateBuffer(AudioBuffer* source);       // shares the PCM
void AudioReleaseBuffer(AudioBuffer* buffer);
int AudioSetFormat(AudioBuffer* primary, const AudioPcmFormat* format);
int AudioGetFormat(AudioBuffer* buffer, AudioPcmFormat* format);
int AudioGetBufferBytes(AudioBuffer* buffer);

int AudioPlay(AudioBuffer* buffer, int looping);
int AudioStop(AudioBuffer* buffer);   // keeps the position
int AudioGetStatus(AudioBuffer* buffer, uint32_t* status);
// Lock bytes at offset: the span wraps at the end of the buffer into a
// second part (p2/n2, else null/0). n1 + n2 == bytes, bytes <= buffer size.
int AudioLock(AudioBuffer* buffer, uint32_t offset, uint32_t bytes, void** p1,
              uint32_t* n1, void** p2, uint32_t* n2, uint32_t flags);
int AudioUnlock(AudioBuffer* buffer, void* p1, uint32_t n1, void* p2, uint32_t n2);

int AudioSetVolume(AudioBuffer* buffer, int volume);       // -10000 .. 0
int AudioGetVolume(AudioBuffer* buffer, int* volume);
int AudioSetPan(AudioBuffer* buffer, int pan);             // -10000 .. 10000
int AudioGetPan(AudioBuffer* buffer, int* pan);
int AudioSetFrequency(AudioBuffer* buffer, int hz);        // 0 = the data's rate
int AudioGetFrequency(AudioBuffer* buffer, int* hz);       // the rate in use
// Byte offsets: play = consumed by the mixer; write = first byte safe to write.
int AudioGetCurrentPosition(AudioBuffer* buffer, uint32_t* play, uint32_t* write);
int AudioSetCurrentPosition(AudioBuffer* buffer, uint32_t play);

// While frozen the mixer renders silence and no cursor moves (tests, and a
// program that wants its sound held without touching every buffer).
void AudioFreezeMixer(int freeze);
// Name of the output in use ("headless", or SDL's driver and device).
const char* AudioGetDriverName();
