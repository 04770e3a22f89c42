// Fuzz target: standard MIDI files through the engine's loading path, as
// LoadSoundFile takes them on the headless machine: the converter's media
// step, the choice between a sound in memory and a stream, priming and a
// few refills, a seek. The media framework's output limit is lowered to
// 200 seconds (just past what a sound in memory may hold) so hostile
// lengths (huge delta times, tempo 0 or 2^24-1, running status across
// chunks, cut tracks) meet it sooner.
// Oracle: no load allocates more than the file, the longest decode a sound
// in memory may hold and a fixed margin, and none leaves anything behind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/handle.h"
#include "engine/core/memory.h"
#include "engine/sound/sound.h"
#include "platform/backend.h"
#include "platform/codecs/media_internal.h"
#include "qvlib.h"

namespace {
constexpr int64_t LIMIT = int64_t(200) * 44100 * 4;
constexpr int64_t IN_MEMORY = int64_t(SOUND_DECODED_MAX_SECONDS + 1) * 44100 * 4;
// The ring, one unit, the converter and the handle's own records.
constexpr int64_t MARGIN = 2 << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1 << 16) || std::memcmp(data, "MThd", 4) != 0) return 0;
  static int setup = [] {
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2:/usr/share/sounds/sf2/FluidR3_GM.sf2");
    MediaSetMidiEffects(0);
    MediaSetOutputLimit(LIMIT);
    PlatSetBackend(PLATFORM_HEADLESS);
    StartAcm();
    return StartSound();
  }();
  if (setup != 0) return 0;
  int handle = CreateHandle(HTYPE_SOUND, -1);
  if (handle == -1) return 0;
  void* image = QV_ALLOC(size);
  if (!image) {
    DeleteHandle(handle);
    return 0;
  }
  std::memcpy(image, data, size);
  SoundLoadSettings settings{CREATE_DECODED, 0, 2, 0};
  int64_t before = GetAllocTotalSize();
  ResetAllocPeakSize();
  int rc = LoadSoundMemory(&settings, handle, image, int(size), 1, -1, 0, &image);
  if (GetAllocPeakSize() - before > int64_t(size) + IN_MEMORY + MARGIN) __builtin_trap();
  if (image) QV_FREE(image);
  if (rc == 0) {
    PlaySoundHandle(handle, PLAY_BACKGROUND, 1);
    for (int i = 0; i < 4; ++i) ServiceSound();
    SetSoundPosition(GetSoundTotalSamples(handle) * 2, handle);
    ServiceSound();
  }
  DeleteHandle(handle);
  // Everything a load took is given back: the live total settles after the
  // first input (which sets up the handle table) and never moves again.
  static int64_t settled = -1;
  if (settled >= 0 && GetAllocTotalSize() != settled) __builtin_trap();
  settled = GetAllocTotalSize();
  return 0;
}
