// Pieces of the BMP decoder that the bitmap bridge reuses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/image/baseimage.h"

// Decodes RLE8 (rle4 false) or RLE4 data into one index byte per pixel.
// out is zero-filled beforehand, pitch bytes per row, |height| rows, top-down;
// bottomUp says the file's first row is the image's last. Runs, deltas and
// literals never write or read outside their blocks.
void DecodeBmpRle(const uint8_t* data, size_t size, int width, int height, bool bottomUp,
                  bool rle4, uint8_t* out, int pitch);

// Bytes of one stored row of a BMP: bits x width rounded up to whole 32-bit words.
inline uint64_t BmpRowBytes(int bits, int width) {
  return ((uint64_t(bits) * uint64_t(width) + 31) / 32) * 4;
}
