// The engine's raw "BGRA" pixel dump: 8- or 16-bit channels, blue first.
#include <cstring>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "engine/image/decode_util.h"

using namespace qvimage;

// Reads a 16-byte header ("BGRA", a 32-bit channel-depth tag, then width and height, each
// little-endian) followed by height rows of width pixels. Each pixel is four 8-bit or four 16-bit
// channels. The result is always A8R8G8B8 with an unpadded pitch of width * 4.
int DecodeBgra(StreamData* s, BASEIMAGE* out) {
  uint8_t header[16];
  int64_t available = StreamRemaining(s);
  if (available < 16 || !ReadExact(s, header, 16)) return -1;
  if (std::memcmp(header, "BGRA", 4) != 0) return -1;
  const uint32_t tag = Le32(header + 4);
  const int32_t width = int32_t(Le32(header + 8)), height = int32_t(Le32(header + 12));
  if (width <= 0 || height <= 0) return -1;
  if (tag != 0x08080808u && tag != 0x10101010u) return -1;
  const uint64_t inPixelBytes = tag == 0x08080808u ? 4 : 8;
  size_t bytes, inBytes;
  if (!BlockSize(uint64_t(width) * 4, uint64_t(height), &bytes)) return -1;
  if (!BlockSize(uint64_t(width) * inPixelBytes, uint64_t(height), &inBytes)) return -1;
  // Both block sizes are known before anything is allocated. A 16-bit file of 100x100 must still
  // hold 80000 bytes after its header, or it is refused here.
  if (uint64_t(available - 16) < inBytes) return -1;   // claims more than the file holds
  uint8_t* pixels = static_cast<uint8_t*>(QV_ALLOC(bytes));
  if (!pixels) return -1;
  if (tag == 0x08080808u) {
    if (!ReadExact(s, pixels, bytes)) {
      QV_FREE(pixels);
      return -1;
    }
  } else {
    const size_t rowBytes = size_t(width) * 8;
    uint8_t* row = static_cast<uint8_t*>(QV_ALLOC(rowBytes));
    if (!row) {
      QV_FREE(pixels);
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      if (!ReadExact(s, row, rowBytes)) {
        QV_FREE(row);
        QV_FREE(pixels);
        return -1;
      }
      uint8_t* d = pixels + size_t(y) * width * 4;
      // Keeps the second byte of each two-byte channel value, so the pair 0x34 0x12 becomes 0x12.
      for (size_t i = 0; i < size_t(width) * 4; ++i) d[i] = row[i * 2 + 1];
    }
    QV_FREE(row);
  }
  SetARGB8ColorFormat(&out->format);
  out->width = width;
  out->height = height;
  out->pitch = width * 4;
  out->pixels = pixels;
  out->mipCount = 0;
  return 0;
}
