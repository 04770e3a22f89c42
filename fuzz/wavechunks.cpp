// Fuzz target: the RIFF WAVE chunk walk and the format chunk reader.
#include <cstddef>
#include <cstdint>

#include "engine/core/memory.h"
#include "engine/file/stream.h"
#include "engine/sound/decode/wavechunks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  StreamData s;
  if (OpenMemStreamData(data, int32_t(size), &s) != 0) return 0;
  WaveChunkInfo info;
  if (WalkWaveChunks(&s, &info) == 0) {
    // The data chunk must fit in the input. The sum is taken in 64 bits so a large size cannot
    // wrap past the check.
    if (info.dataPosition < 0 || info.dataSize < 0 ||
        int64_t(info.dataPosition) + info.dataSize > int64_t(size))
      __builtin_trap();
    PLAT_WAVEFORMATEX* f = nullptr;
    int fsize = 0;
    if (ReadWaveFormat(&s, &info, &f, &fsize) == 0) {
      // extraSize counts bytes after the 18-byte fixed part: fsize 18 allows 0 extra bytes, fsize
      // 40 allows 22.
      if (f->extraSize > fsize - 18) __builtin_trap();
      // On success the caller owns f.
      QV_FREE(f);
    }
  }
  s.ops.Close(s.data);
  return 0;
}
