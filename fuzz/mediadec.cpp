// Fuzz target: the media framework on its own (FFmpeg's demuxers and
// decoders, the MIDI scan and synthesizer), read to the end under a lowered
// output limit, so a header that promises hours meets the limit quickly.
// Oracle: no decoder hands out more than the limit, an accepted file never
// announces more than it, and reaching it is reported as such.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/codecs/media_internal.h"

namespace {
// Thirty seconds of 44.1 kHz stereo.
constexpr int64_t LIMIT = int64_t(30) * 44100 * 4;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  static int setup = [] {
    // The small soundfont keeps each MIDI run quick; effects off as in tests.
    MediaSetSoundFonts("/usr/share/sounds/sf2/TimGM6mb.sf2:/usr/share/sounds/sf2/FluidR3_GM.sf2");
    MediaSetMidiEffects(0);
    MediaSetOutputLimit(LIMIT);
    return 0;
  }();
  (void)setup;
  CheckMidiImage(data, int(size));
  MidiEstimateFrames(data, int(size));
  MediaDecoder* d = nullptr;
  PLAT_WAVEFORMATEX f{};
  int64_t frames = 0;
  if (MediaOpen(&d, data, int(size), &f, &frames) == MEDIA_OK) {
    if (f.blockAlign == 0 || (f.channels != 1 && f.channels != 2)) __builtin_trap();
    if (frames < 0 || frames * f.blockAlign > LIMIT) __builtin_trap();
    std::vector<uint8_t> buf(65536 + 3);
    int64_t total = 0;
    for (;;) {
      // An odd size now and then: reads of any size must stay in whole frames.
      int want = (total / 65536) % 3 == 2 ? 65536 + 3 : 65536;
      int n = MediaRead(d, buf.data(), want);
      if (n > want || (n > 0 && n % f.blockAlign)) __builtin_trap();
      if (n == MEDIA_ERR_TOO_LONG && total + f.blockAlign <= LIMIT - 65536) __builtin_trap();
      if (n <= 0) break;
      total += n;
      if (total > LIMIT) __builtin_trap();
    }
    MediaClose(d);
  }
  return 0;
}
