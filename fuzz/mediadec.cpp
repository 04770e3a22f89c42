// Fuzz target: the media framework on its own (FFmpeg's demuxers and
// decoders, the MIDI check and synthesizer). Reads are bounded: a header
// may promise hours of audio.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/codecs/media_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static int setup = [] {
    // The small soundfont keeps each MIDI run quick; effects off as in tests.
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2:/usr/share/sounds/sf2/FluidR3_GM.sf2");
    MediaSetMidiEffects(0);
    return 0;
  }();
  (void)setup;
  CheckMidiImage(data, int(size));
  MediaDecoder* d = nullptr;
  PLAT_WAVEFORMATEX f{};
  int64_t frames = 0;
  if (MediaOpen(&d, data, int(size), &f, &frames) == MEDIA_OK) {
    if (f.blockAlign == 0 || (f.channels != 1 && f.channels != 2)) __builtin_trap();
    std::vector<uint8_t> buf(65536);
    for (int i = 0; i < 64; i++) {
      int n = MediaRead(d, buf.data(), int(buf.size()));
      if (n > int(buf.size()) || (n > 0 && n % f.blockAlign)) __builtin_trap();
      if (n <= 0) break;
    }
    MediaClose(d);
  }
  return 0;
}
