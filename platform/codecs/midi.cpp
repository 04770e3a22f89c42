// Standard MIDI files through FluidSynth with a General MIDI soundfont,
// rendered offline in the synthesizer's own 64-frame blocks with the player
// on sample time, so the output follows the score and not the clock.
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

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
  X(fluid_synth_add_sfont) \
  X(fluid_synth_remove_sfont) \
  X(fluid_synth_get_sfont_by_id) \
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
// The player reports the end two seconds after the last note has faded;
// a note released at the score's end fades in about one more second (notes
// left sounding ring on longer than this tells).
constexpr int kReleaseFrames = 3 * kRate;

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

namespace {

// Reads a variable-length quantity of at most four bytes; false past `end`.
bool ReadVarLen(const uint8_t*& p, const uint8_t* end, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return false;
    uint8_t b = *p++;
    v = v << 7 | (b & 0x7F);
    if (!(b & 0x80)) {
      *value = v;
      return true;
    }
  }
  return false;
}

struct TempoChange {
  uint64_t tick;
  uint32_t microsPerQuarter;
};

// Walks one track's events: collects its tempo changes and returns the tick
// of its last event. A damaged event ends the track where it stands.
uint64_t ScanTrack(const uint8_t* p, const uint8_t* end, std::vector<TempoChange>* tempos) {
  uint64_t tick = 0, last = 0;
  int status = 0;   // running status: none at the start of each track
  while (p < end) {
    uint32_t delta;
    if (!ReadVarLen(p, end, &delta) || p >= end) break;
    tick += delta;
    int b = *p;
    if (b & 0x80) {
      ++p;
      if (b == 0xFF) {
        uint32_t length;
        if (p >= end) break;
        int type = *p++;
        if (!ReadVarLen(p, end, &length) || length > uint64_t(end - p)) break;
        if (type == 0x51 && length >= 3)
          tempos->push_back({tick, uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]});
        p += length;
        last = tick;
        if (type == 0x2F) break;
        continue;
      }
      if (b == 0xF0 || b == 0xF7) {
        uint32_t length;
        if (!ReadVarLen(p, end, &length) || length > uint64_t(end - p)) break;
        p += length;
        last = tick;
        continue;
      }
      status = b;
    } else if (!status) {
      break;   // data with no status to run on
    }
    int kind = status & 0xF0;
    int data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (end - p < data) break;
    p += data;
    last = tick;
  }
  return last;
}

}  // namespace

int64_t MidiEstimateFrames(const uint8_t* b, int size) {
  if (CheckMidiImage(b, size) != 0) return -1;
  int division = b[12] << 8 | b[13];
  // The synthesizer does not play scores timed in SMPTE frames: nothing.
  if (division & 0x8000) return 0;
  int tracks = b[10] << 8 | b[11];
  std::vector<TempoChange> tempos;
  uint64_t endTick = 0;
  int64_t pos = 8 + int64_t(Be32(b + 4));
  for (int found = 0; pos + 8 <= size && found < tracks;) {
    uint32_t chunk = Be32(b + pos + 4);
    if (std::memcmp(b + pos, "MTrk", 4) == 0) {
      ++found;
      uint64_t last = ScanTrack(b + pos + 8, b + pos + 8 + chunk, &tempos);
      if (last > endTick) endTick = last;
    }
    pos += 8 + int64_t(chunk);
  }
  // Tempo changes of every track apply to the whole score, in tick order;
  // a tempo of 0 makes its ticks take no time at all, as the player does.
  std::stable_sort(tempos.begin(), tempos.end(),
                   [](const TempoChange& x, const TempoChange& y) { return x.tick < y.tick; });
  double micros = 0;
  uint64_t at = 0;
  uint32_t tempo = 500000;
  for (const TempoChange& t : tempos) {
    if (t.tick >= endTick) break;
    micros += double(t.tick - at) * tempo / division;
    at = t.tick;
    tempo = t.microsPerQuarter;
  }
  micros += double(endTick - at) * tempo / division;
  double frames = micros / 1e6 * kRate + kReleaseFrames;
  // Far past any output limit: the exact figure no longer matters.
  return frames > 1e15 ? int64_t(1e15) : int64_t(frames);
}

namespace {
struct KeptFont;
}  // namespace

struct MidiRenderer {
  const void* bytes;          // the file image, read when the synthesizer starts
  int size;
  std::string font;
  int effects;
  fluid_settings_t* settings;
  fluid_synth_t* synth;
  fluid_player_t* player;
  KeptFont* borrowed;         // the kept soundfont, while this file holds it
  float block[kBlock * 2];
  int blockFrames;            // frames of the last block not handed out yet
  int blockOffset;
};

namespace {

std::atomic<int> g_synthStarts{0};
std::atomic<int> g_soundFontLoads{0};

// The soundfont of the last MIDI file, kept loaded for the next one: reading
// it is most of what starting a file costs. A synthesizer of its own (never
// played) owns it; each file still gets a fresh synthesizer, so it renders
// exactly as the first did, and borrows the soundfont for its life. Only
// one synthesizer at a time may borrow it (selecting instruments loads and
// frees their samples in the soundfont, unguarded): a file starting while
// another plays reads the soundfont into its own synthesizer.
struct KeptFont {
  std::string font;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* owner = nullptr;
  fluid_sfont_t* sfont = nullptr;
  bool lent = false;
  bool stale = false;   // freed when given back
};

std::mutex g_keptLock;
KeptFont* g_kept = nullptr;

void FreeSynth(fluid_settings_t* settings, fluid_synth_t* synth) {
  if (synth) Fluid().delete_fluid_synth(synth);
  if (settings) Fluid().delete_fluid_settings(settings);
}

void FreeKeptFont(KeptFont* k) {
  if (!k) return;
  FreeSynth(k->settings, k->owner);   // the owner frees the soundfont
  delete k;
}

// The settings every MIDI synthesizer is made with.
fluid_settings_t* NewSettings(int effects) {
  fluid_settings_t* settings = Fluid().new_fluid_settings();
  if (!settings) return nullptr;
  Fluid().fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  Fluid().fluid_settings_setint(settings, "synth.reverb.active", effects);
  Fluid().fluid_settings_setint(settings, "synth.chorus.active", effects);
  Fluid().fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  Fluid().fluid_settings_setstr(settings, "player.timing-source", "sample");
  Fluid().fluid_settings_setint(settings, "synth.lock-memory", 0);
  // Only the instruments the score selects are read from the soundfont: the
  // full General MIDI set is some 140 MB, a tune uses a few of them, and the
  // samples come out the same.
  Fluid().fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
  return settings;
}

// Reads `font` into `synth`; the soundfont, or null.
fluid_sfont_t* LoadSoundFont(fluid_synth_t* synth, const std::string& font) {
  g_soundFontLoads.fetch_add(1);
  int id = Fluid().fluid_synth_sfload(synth, font.c_str(), 1);
  return id == FLUID_FAILED ? nullptr : Fluid().fluid_synth_get_sfont_by_id(synth, id);
}

// Lends the kept soundfont to `r`, loading it first when none is kept for
// r's soundfont; false when another file holds it (or it cannot be read).
bool BorrowKeptFont(MidiRenderer* r) {
  std::lock_guard<std::mutex> g(g_keptLock);
  if (g_kept && g_kept->lent) return false;
  if (g_kept && g_kept->font != r->font) {
    FreeKeptFont(g_kept);
    g_kept = nullptr;
  }
  if (!g_kept) {
    auto* k = new (std::nothrow) KeptFont;
    if (!k) return false;
    k->font = r->font;
    k->settings = NewSettings(0);
    k->owner = k->settings ? Fluid().new_fluid_synth(k->settings) : nullptr;
    k->sfont = k->owner ? LoadSoundFont(k->owner, k->font) : nullptr;
    if (!k->sfont) {
      FreeKeptFont(k);
      return false;
    }
    g_kept = k;
  }
  if (Fluid().fluid_synth_add_sfont(r->synth, g_kept->sfont) == FLUID_FAILED) return false;
  g_kept->lent = true;
  r->borrowed = g_kept;
  return true;
}

// Gives the soundfont back before r's synthesizer goes (which frees every
// soundfont it holds).
void ReturnKeptFont(MidiRenderer* r) {
  KeptFont* k = r->borrowed;
  Fluid().fluid_synth_remove_sfont(r->synth, k->sfont);
  r->borrowed = nullptr;
  std::lock_guard<std::mutex> g(g_keptLock);
  k->lent = false;
  if (k->stale) FreeKeptFont(k);   // no longer g_kept
}

// The synthesizer, its soundfont and the player: the expensive part of a
// MIDI file, so it waits until the first frames are wanted.
int StartSynth(MidiRenderer* r) {
  g_synthStarts.fetch_add(1);
  r->settings = NewSettings(r->effects);
  if (!r->settings) return MEDIA_ERR_NOMEM;
  r->synth = Fluid().new_fluid_synth(r->settings);
  if (!r->synth) return MEDIA_ERR_NOMEM;
  if (!BorrowKeptFont(r) && !LoadSoundFont(r->synth, r->font)) return MEDIA_ERR_NO_SOUNDFONT;
  r->player = Fluid().new_fluid_player(r->synth);
  if (!r->player || Fluid().fluid_player_add_mem(r->player, r->bytes, size_t(r->size)) != FLUID_OK ||
      Fluid().fluid_player_play(r->player) != FLUID_OK)
    return MEDIA_ERR_FORMAT;
  return MEDIA_OK;
}

}  // namespace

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
  auto* r = new (std::nothrow) MidiRenderer{};
  if (!r) return MEDIA_ERR_NOMEM;
  r->bytes = bytes;
  r->size = size;
  r->font = font;
  {
    std::lock_guard<std::mutex> g(Settings().lock);
    r->effects = Settings().effects;
    Settings().inUse = font;
  }
  *out = r;
  return MEDIA_OK;
}

int MidiRead(MidiRenderer* r, int16_t* out, int frames) {
  if (!r->synth) {
    int rc = StartSynth(r);
    if (rc != MEDIA_OK) return rc;
  }
  // The synthesizer renders whole blocks; what a read leaves of one is kept
  // for the next, so reads of any size cut the output the same way.
  int done = 0;
  while (done < frames) {
    if (r->blockOffset < r->blockFrames) {
      int n = std::min(frames - done, r->blockFrames - r->blockOffset);
      for (int i = 0; i < n * 2; ++i)
        out[done * 2 + i] = MidiSampleToPcm16(r->block[r->blockOffset * 2 + i]);
      r->blockOffset += n;
      done += n;
      continue;
    }
    if (Fluid().fluid_player_get_status(r->player) != FLUID_PLAYER_PLAYING) break;
    if (Fluid().fluid_synth_write_float(r->synth, kBlock, r->block, 0, 2, r->block, 1, 2) != FLUID_OK)
      return MEDIA_ERR_DECODE;
    r->blockFrames = kBlock;
    r->blockOffset = 0;
  }
  return done;
}

int MidiHasMore(MidiRenderer* r) {
  if (!r->synth) return 1;
  return r->blockOffset < r->blockFrames ||
         Fluid().fluid_player_get_status(r->player) == FLUID_PLAYER_PLAYING;
}

int MediaMidiSynthStarts() { return g_synthStarts.load(); }

int MediaMidiSoundFontLoads() { return g_soundFontLoads.load(); }

void MediaFreeKeptSoundFont() {
  std::lock_guard<std::mutex> g(g_keptLock);
  if (!g_kept) return;
  // A file playing keeps it until it closes.
  if (g_kept->lent)
    g_kept->stale = true;
  else
    FreeKeptFont(g_kept);
  g_kept = nullptr;
}

void MidiClose(MidiRenderer* r) {
  if (!r) return;
  if (r->player) {
    Fluid().fluid_player_stop(r->player);
    Fluid().delete_fluid_player(r->player);
  }
  if (r->borrowed) ReturnKeptFont(r);
  FreeSynth(r->settings, r->synth);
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
  {
    MidiSettings& s = Settings();
    std::lock_guard<std::mutex> g(s.lock);
    s.overridden = paths != nullptr;
    s.overridePaths = paths ? paths : "";
  }
  // A choice made again may name a file rewritten since: the next MIDI file
  // reads its soundfont afresh.
  MediaFreeKeptSoundFont();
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
