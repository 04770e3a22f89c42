// Fuzz target: the sound converter as a whole. The first byte picks the
// skip flags and the Ogg sample width; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/memory.h"
#include "engine/file/stream.h"
#include "engine/sound/decode/converter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 20)) return 0;
  static int acm = StartAcm();
  (void)acm;
  int flags = data[0] & 0x1F;
  int oggBytes = (data[0] & 0x20) ? 1 : 2;
  StreamData s;
  if (OpenMemStreamData(data + 1, int32_t(size - 1), &s) != 0) return 0;
  SoundConverter c;
  if (OpenSoundConverter(&c, &s, flags, oggBytes, 0) == 0) {
    PLAT_WAVEFORMATEX f;
    GetSoundConverterFormat(&c, &f);
    if (f.blockAlign == 0) __builtin_trap();
    // Bounded work: a header may promise hours of audio.
    std::vector<uint8_t> buf(3001);
    int64_t total = 0;
    for (int i = 0; i < 400; i++) {
      int n = ReadSoundConverter(&c, buf.data(), int(buf.size()));
      if (n < 0 || n > int(buf.size())) __builtin_trap();
      if (n == 0) break;
      total += n;
    }
    int frames = int(total / f.blockAlign);
    SeekSoundConverter(&c, frames / 2);
    ReadSoundConverter(&c, buf.data(), int(buf.size()));
    SeekSoundConverter(&c, 0);
    ReadSoundConverter(&c, buf.data(), 100);
    SeekSoundConverter(&c, frames + 5000);
    ReadSoundConverter(&c, buf.data(), 100);
    if (GetSoundConverterSize(&c) < (8 << 20)) {
      void* block = nullptr;
      int got = 0;
      if (DecodeSoundToMemory(&c, &f, &block, &got) == 0) QV_FREE(block);
    }
    CloseSoundConverter(&c);
  }
  s.ops.Close(s.data);
  return 0;
}
