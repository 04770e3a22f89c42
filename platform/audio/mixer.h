// The software mixer behind platform/audio.h, and the seam its backends fill.
// A backend either pulls rendered audio on its own thread (SDL) or renders on
// demand up to the current virtual time (headless).
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/audio.h"

// Output: interleaved stereo s16 at AUDIO_DEVICE_RATE. MixerRender takes the
// mixer lock; the Locked form expects the caller to hold it.
void MixerRender(int16_t* out, int frames);
void MixerRenderLocked(int16_t* out, int frames);
std::mutex& MixerMutex();
// Device frames the backend holds ahead of the listener: how far the write
// cursor leads the play cursor.
void MixerSetLeadFrames(int frames);
int MixerIsFrozen();
// Sees every period as it leaves the mixer (called with the mixer lock held,
// on the backend's thread); null removes it. Measurements use it to time
// what a listener hears.
using MixerTapFn = void (*)(const int16_t* out, int frames, void* context);
void MixerSetTap(MixerTapFn fn, void* context);

struct AudioBackend {
  const char* name;
  int (*open)();                       // 0 / -1; starts pulling when it has a thread
  void (*close)();                     // renders what is due, then stops
  void (*catchUp)();                   // mixer lock held; render up to "now"
  int (*enumerate)(AudioEnumFn fn, void* ctx);
  const char* (*driverName)();
};
