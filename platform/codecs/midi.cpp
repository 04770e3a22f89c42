// Standard MIDI files through FluidSynth with a General MIDI soundfont,
// rendered offline in the synthesizer's own 64-frame blocks with the player
// on sample time, so the output follows the score and not the clock.
#include <fluidsynth.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/codecs/loaded_library.h"
#include "platform/codecs/media_internal.h"

namespace {

// FluidSynth's entry points, opened at the first MIDI file.
#define QV_FLUID_CALLS(X) \
  X(fluid_set_log_function) \
  X(new_fluid_settings) \
  X(fluid_settings_setint) \
  X(fluid_settings_setnum) \
  X(fluid_settings_setstr) \
  X(new_fluid_synth) \
  X(fluid_synth_sfload) \
  X(new_fluid_player) \
  X(fluid_player_add_mem) \
  X(fluid_player_play) \
  X(fluid_player_get_status) \
  X(fluid_synth_write_float) \
  X(fluid_player_stop) \
  X(delete_fluid_player) \
  X(delete_fluid_synth) \
  X(delete_fluid_settings)

struct FluidCalls {
#define QV_DECLARE(name) decltype(&::name) name;
  QV_FLUID_CALLS(QV_DECLARE)
#undef QV_DECLARE
};

FluidCalls g_fluid;

// The library's file version is not its API version (2.2 and later are
// .so.3); every 2.x keeps the calls used here.
bool LoadFluid() {
  static const bool loaded = [] {
    void* lib = nullptr;
    for (const char* name : {"libfluidsynth.so.3", "libfluidsynth.so.2"})
      if (!lib) lib = OpenLoadedLibrary(name);
    bool ok = true;
#define QV_RESOLVE(name) ok = ResolveEntry(lib, #name, g_fluid.name) && ok;
    QV_FLUID_CALLS(QV_RESOLVE)
#undef QV_RESOLVE
    return ok;
  }();
  return loaded;
}

// Only reached once LoadFluid has succeeded: a renderer exists only then.
const FluidCalls& Fluid() { return g_fluid; }

constexpr int kRate = 44100;
constexpr int kBlock = 64;   // the synthesizer's block, as its file renderer uses it

// Debian's General MIDI soundfonts, the full one first.
const char* const kDefaultSoundFonts[] = {
    "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    "/usr/share/sounds/sf2/TimGM6mb.sf2",
};

struct MidiSettings {
  std::mutex lock;
  std::string overridePaths;   // ':'-separated; empty: the defaults
  bool overridden = false;
  int effects = 1;
  std::string inUse;
};
MidiSettings& Settings() {
  static MidiSettings s;
  return s;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindSoundFont() {
  MidiSettings& s = Settings();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.overridden) {
    for (const char* p : kDefaultSoundFonts)
      if (IsFile(p)) return p;
    return {};
  }
  size_t start = 0;
  while (start <= s.overridePaths.size()) {
    size_t end = s.overridePaths.find(':', start);
    if (end == std::string::npos) end = s.overridePaths.size();
    std::string p = s.overridePaths.substr(start, end - start);
    if (!p.empty() && IsFile(p)) return p;
    start = end + 1;
  }
  return {};
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void Silent(int, const char*, void*) {}

}  // namespace

int IsMidiImage(const void* bytes, int size) {
  return bytes && size >= 4 && std::memcmp(bytes, "MThd", 4) == 0;
}

int CheckMidiImage(const uint8_t* b, int size) {
  // The header chunk, then every chunk whole inside the file and as many
  // track chunks as the header announces: a cut-off file is refused rather
  // than played short.
  if (size < 14 || std::memcmp(b, "MThd", 4) != 0) return -1;
  uint32_t headerSize = Be32(b + 4);
  if (headerSize < 6 || headerSize > uint32_t(size) - 8) return -1;
  int format = b[8] << 8 | b[9];
  int tracks = b[10] << 8 | b[11];
  int division = b[12] << 8 | b[13];
  if (format > 2 || tracks == 0 || division == 0) return -1;
  int64_t pos = 8 + int64_t(headerSize);
  int found = 0;
  while (pos + 8 <= size && found < tracks) {
    uint32_t chunk = Be32(b + pos + 4);
    if (chunk > uint64_t(size) - uint64_t(pos) - 8) return -1;
    if (std::memcmp(b + pos, "MTrk", 4) == 0) ++found;
    pos += 8 + int64_t(chunk);
  }
  return found == tracks ? 0 : -1;
}

struct MidiRenderer {
  fluid_settings_t* settings;
  fluid_synth_t* synth;
  fluid_player_t* player;
  float block[kBlock * 2];
};

int MidiOpen(MidiRenderer** out, const void* bytes, int size) {
  *out = nullptr;
  if (CheckMidiImage(static_cast<const uint8_t*>(bytes), size) != 0) return MEDIA_ERR_FORMAT;
  std::string font = FindSoundFont();
  if (font.empty()) return MEDIA_ERR_NO_SOUNDFONT;
  if (!LoadFluid()) return MEDIA_ERR_CODEC;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
      Fluid().fluid_set_log_function(level, Silent, nullptr);
  });
  int effects;
  {
    std::lock_guard<std::mutex> g(Settings().lock);
    effects = Settings().effects;
  }
  auto* r = new (std::nothrow) MidiRenderer{};
  if (!r) return MEDIA_ERR_NOMEM;
  r->settings = Fluid().new_fluid_settings();
  if (!r->settings) {
    MidiClose(r);
    return MEDIA_ERR_NOMEM;
  }
  Fluid().fluid_settings_setnum(r->settings, "synth.sample-rate", kRate);
  Fluid().fluid_settings_setint(r->settings, "synth.reverb.active", effects);
  Fluid().fluid_settings_setint(r->settings, "synth.chorus.active", effects);
  Fluid().fluid_settings_setint(r->settings, "synth.threadsafe-api", 0);
  Fluid().fluid_settings_setstr(r->settings, "player.timing-source", "sample");
  Fluid().fluid_settings_setint(r->settings, "synth.lock-memory", 0);
  r->synth = Fluid().new_fluid_synth(r->settings);
  if (!r->synth || Fluid().fluid_synth_sfload(r->synth, font.c_str(), 1) == FLUID_FAILED) {
    int rc = r->synth ? MEDIA_ERR_NO_SOUNDFONT : MEDIA_ERR_NOMEM;
    MidiClose(r);
    return rc;
  }
  r->player = Fluid().new_fluid_player(r->synth);
  if (!r->player || Fluid().fluid_player_add_mem(r->player, bytes, size_t(size)) != FLUID_OK ||
      Fluid().fluid_player_play(r->player) != FLUID_OK) {
    MidiClose(r);
    return MEDIA_ERR_FORMAT;
  }
  {
    std::lock_guard<std::mutex> g(Settings().lock);
    Settings().inUse = font;
  }
  *out = r;
  return MEDIA_OK;
}

int MidiRead(MidiRenderer* r, int16_t* out, int frames) {
  // Whole blocks only, so every render of a file cuts it the same way.
  int done = 0;
  while (frames - done >= kBlock && Fluid().fluid_player_get_status(r->player) == FLUID_PLAYER_PLAYING) {
    if (Fluid().fluid_synth_write_float(r->synth, kBlock, r->block, 0, 2, r->block, 1, 2) != FLUID_OK)
      return MEDIA_ERR_DECODE;
    for (int i = 0; i < kBlock * 2; ++i) out[done * 2 + i] = MidiSampleToPcm16(r->block[i]);
    done += kBlock;
  }
  return done;
}

void MidiClose(MidiRenderer* r) {
  if (!r) return;
  if (r->player) {
    Fluid().fluid_player_stop(r->player);
    Fluid().delete_fluid_player(r->player);
  }
  if (r->synth) Fluid().delete_fluid_synth(r->synth);
  if (r->settings) Fluid().delete_fluid_settings(r->settings);
  delete r;
}

int16_t MidiSampleToPcm16(float v) {
  float s = std::nearbyint(v * 32767.0f);
  if (!(s == s)) return 0;
  if (s > 32767.0f) return 32767;
  if (s < -32768.0f) return -32768;
  return int16_t(s);
}

int MediaSetSoundFonts(const char* paths) {
  MidiSettings& s = Settings();
  std::lock_guard<std::mutex> g(s.lock);
  s.overridden = paths != nullptr;
  s.overridePaths = paths ? paths : "";
  return 0;
}

int MediaSetMidiEffects(int on) {
  std::lock_guard<std::mutex> g(Settings().lock);
  Settings().effects = on ? 1 : 0;
  return 0;
}

int MediaSoundFontInUse(char* path, int size) {
  std::lock_guard<std::mutex> g(Settings().lock);
  if (!path || size <= 0) return -1;
  std::snprintf(path, size_t(size), "%s", Settings().inUse.c_str());
  return Settings().inUse.empty() ? -1 : 0;
}
