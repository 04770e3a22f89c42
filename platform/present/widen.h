// Bitmap pixels to 8-bit channels. A channel narrower than 8 bits is widened
// by repeating its bit pattern (5 bits abcde -> abcdeabc, 6 bits abcdef ->
// abcdefab), so full intensity stays 255 and every backend shows a 16-bit
// screen in the same colours.
#pragma once
#include <cstdint>

#include "platform/present.h"

struct ChannelWidener {
  int shift = 0;
  uint32_t mask = 0;
  uint8_t widen[256] = {};

  void Init(uint32_t channelMask);
  uint8_t Get(uint32_t pixel) const { return widen[(pixel & mask) >> shift]; }
};

class PixelWidener {
 public:
  explicit PixelWidener(const PresentBitmap* bitmap);
  // Pixel (x, y) as R, G, B bytes at out.
  void ReadRgb(int x, int y, uint8_t* out) const;
  // Row y as 0x00RRGGBB words.
  void RowToXrgb(int y, uint32_t* out) const;
  // count pixels of row y from column x as R, G, B bytes.
  void RowToRgb(int y, int x, int count, uint8_t* out) const;

 private:
  uint32_t Pixel(const uint8_t* row, int x) const;
  ChannelWidener r_, g_, b_;
  const PresentBitmap* bm_;
  const uint32_t* table16_ = nullptr;   // every 16-bit value as 0x00RRGGBB
};
