// Internals of the pixel converter that tests compare against each other.
#pragma once
#include "engine/image/baseimage.h"

// The pixel-by-pixel rule alone, without the shortcut loops.
int ConvertPixelsGeneral(void* dstPixels, int dstPitch, const COLORFORMAT* dstFormat,
                         const void* srcPixels, int srcPitch, const COLORFORMAT* srcFormat,
                         const void* alphaPixels, int alphaPitch, const COLORFORMAT* alphaFormat,
                         int dstX, int dstY, const PixelRect* srcRect, int mirror, int transAlpha,
                         uint32_t key, int dither, int noColor, int alphaFromRed, int keySkip);

// Assembles a pixel from little-endian bytes: counts 1 to 3 read only that many bytes, and any
// other count reads four. For example, bytes {0x56, 0x34} with a count of 2 give 0x3456.
inline uint32_t ReadPixelBytes(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

// Stores the value's low bytes in little-endian order and drops the higher bytes beyond the count.
// For example, 0x123456 with a count of 2 writes 0x56 then 0x34. The first byte is written even
// when the count is below 1.
inline void WritePixelBytes(uint8_t* p, int bytes, uint32_t v) {
  p[0] = uint8_t(v);
  if (bytes > 1) p[1] = uint8_t(v >> 8);
  if (bytes > 2) p[2] = uint8_t(v >> 16);
  if (bytes > 3) p[3] = uint8_t(v >> 24);
}
