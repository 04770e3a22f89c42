// SDL sound output: SDL's audio thread pulls the mixer at 44100 Hz stereo s16
// in periods of 512 frames, so the play cursors the engine reads lag what is
// heard by at most one short period. When no real output opens, SDL's dummy
// driver runs the same callback in real time and the cursors keep moving.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/audio/mixer.h"
#include "platform/sdl/sdl_backend.h"

namespace {

constexpr int kPeriodFrames = 512;   // well under the 1024-frame ceiling

struct SdlAudio {
  SDL_AudioDeviceID device = 0;
  int subsystemInit = 0;   // via SDL_InitSubSystem
  int driverInit = 0;      // via SDL_AudioInit (the dummy fallback)
  std::string driver;
  std::string deviceName;
};

SdlAudio& State() {
  static SdlAudio state;
  return state;
}

void SDLCALL Callback(void*, Uint8* stream, int len) {
  MixerRender(reinterpret_cast<int16_t*>(stream), len / 4);
}

SDL_AudioDeviceID OpenOutput() {
  SDL_AudioSpec want{}, have{};
  want.freq = AUDIO_DEVICE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kPeriodFrames;
  want.callback = Callback;
  // No changes allowed: SDL converts to whatever the hardware wants.
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// ALSA prints its own errors to the terminal when it finds no card; a
// machine without one lists none in /proc/asound/cards.
bool HasSoundCard() {
  std::ifstream cards("/proc/asound/cards");
  std::string line;
  if (!cards || !std::getline(cards, line)) return false;
  return line.find("no soundcards") == std::string::npos;
}

// The sound servers first (they share the card), then the card itself;
// file writers and the dummy are never picked here.
bool WorthTrying(const char* driver) {
  if (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "disk")) return false;
  if (!std::strcmp(driver, "alsa")) return HasSoundCard();
  return true;
}

SDL_AudioDeviceID TryDriver(const char* driver) {
  if (SDL_AudioInit(driver) != 0) return 0;
  SDL_AudioDeviceID device = OpenOutput();
  if (!device) SDL_AudioQuit();
  return device;
}

int Open() {
  SdlAudio& s = State();
  s.device = 0;
  s.subsystemInit = s.driverInit = 0;
  if (std::getenv("SDL_AUDIODRIVER")) {
    // The user's choice stands; SDL tries it the usual way.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      s.subsystemInit = 1;
      s.device = OpenOutput();
      if (!s.device) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.subsystemInit = 0;
      }
    }
  } else {
    for (int i = 0, n = SDL_GetNumAudioDrivers(); i < n && !s.device; ++i) {
      const char* driver = SDL_GetAudioDriver(i);
      if (!driver || !WorthTrying(driver)) continue;
      s.device = TryDriver(driver);
      if (s.device) s.driverInit = 1;
    }
  }
  if (!s.device) {
    if (SDL_AudioInit("dummy") != 0) return -1;
    s.driverInit = 1;
    s.device = OpenOutput();
    if (!s.device) {
      SDL_AudioQuit();
      s.driverInit = 0;
      return -1;
    }
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  s.driver = driver ? driver : "unknown";
  s.deviceName.clear();
  char* name = nullptr;
  SDL_AudioSpec deviceFormat;
  if (SDL_GetDefaultAudioInfo(&name, &deviceFormat, 0) == 0 && name) {
    s.deviceName = name;
    SDL_free(name);
  } else if (SDL_GetNumAudioDevices(0) > 0 && SDL_GetAudioDeviceName(0, 0)) {
    s.deviceName = SDL_GetAudioDeviceName(0, 0);
  }
  MixerSetLeadFrames(kPeriodFrames);
  SDL_PauseAudioDevice(s.device, 0);
  return 0;
}

void Close() {
  SdlAudio& s = State();
  if (s.device) SDL_CloseAudioDevice(s.device);   // waits for the callback to return
  s.device = 0;
  if (s.subsystemInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (s.driverInit) SDL_AudioQuit();
  s.subsystemInit = s.driverInit = 0;
}

void CatchUp() {}

int Enumerate(AudioEnumFn fn, void* ctx) {
  SdlAudio& s = State();
  int count = 0;
  if (!s.device) return 0;
  const char* module = s.driver.c_str();
  std::string first = s.deviceName.empty() ? "Default output" : s.deviceName;
  ++count;
  if (fn && !fn(module, first.c_str(), ctx)) return count;
  int n = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < n; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (!name || first == name) continue;
    ++count;
    if (fn && !fn(module, name, ctx)) break;
  }
  return count;
}

const char* DriverName() { return State().driver.c_str(); }

const AudioBackend kSdl = {"sdl", Open, Close, CatchUp, Enumerate, DriverName};

}  // namespace

const AudioBackend* SdlAudioBackend() { return &kSdl; }
