// Fuzz target: MPEG audio frame headers and the MP3 frame scan.
#include <cstddef>
#include <cstdint>

#include "engine/sound/decode/mp3scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  Mp3ScanResult r;
  if (ScanMp3Frames(data, int(size), &r) == 0) {
    if (r.audioStart < 0 || r.audioStart > r.audioEnd || r.audioEnd > int(size) ||
        r.frameCount <= 0)
      __builtin_trap();
  }
  // A header parse is tried at each of the first 4096 offsets that still have four bytes. Any
  // header it accepts must give a positive frame length.
  for (size_t i = 0; i + 4 <= size && i < 4096; i++) {
    Mp3FrameHeader h;
    if (ParseMp3FrameHeader(data + i, &h) == 0 && h.frameLength <= 0) __builtin_trap();
  }
  return 0;
}
