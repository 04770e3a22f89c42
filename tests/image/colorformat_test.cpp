/*
 * Checks the colour-format helpers against hand-worked values. MakeColorFormat and the standard
 * setters fill formats from channel masks; further tests pack channels into a pixel, unpack a
 * pixel into channels and rescale a channel between bit widths. Table-driven tests run each case
 * through one helper inside a loop.
 */
#include <gtest/gtest.h>

#include "engine/image/baseimage.h"
#include "test_util.h"

namespace {

// Shift and width come from each mask's lowest set bit and its bit count; pixel bits that no
// channel uses become the spare mask, as with the top bit of X1R5G5B5. With zero masks, 4 channels
// of 16 float bits give 4 * 16 / 8 = 8 bytes a pixel.
TEST(ColorFormat, MakeColorFormatDerivesShiftsWidthsAndSpareBits) {
  COLORFORMAT f;
  MakeColorFormat(&f, 16, 0xF800, 0x07E0, 0x001F, 0, 0, 0, 0);
  EXPECT_EQ(f.pixelBytes, 2);
  EXPECT_EQ(f.colorBits, 16);
  EXPECT_EQ(f.redShift, 11);
  EXPECT_EQ(f.redWidth, 5);
  EXPECT_EQ(f.greenShift, 5);
  EXPECT_EQ(f.greenWidth, 6);
  EXPECT_EQ(f.blueWidth, 5);
  EXPECT_EQ(f.alphaWidth, 0);
  EXPECT_EQ(f.spareMask, 0u);

  MakeColorFormat(&f, 16, 0x7C00, 0x03E0, 0x001F, 0, 0, 0, 0);
  EXPECT_EQ(f.spareMask, 0x8000u);
  EXPECT_EQ(f.spareShift, 15);
  EXPECT_EQ(f.spareWidth, 1);

  MakeColorFormat(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0, 0, 0, 0);
  EXPECT_EQ(f.spareMask, 0xFF000000u);
  EXPECT_EQ(f.spareShift, 24);

  MakeColorFormat(&f, 0, 0, 0, 0, 0, 4, 16, 1);
  EXPECT_EQ(f.pixelBytes, 8);
  EXPECT_EQ(f.floatFlag, 1);
  EXPECT_EQ(f.redMask, 0u);
}

// The spare mask is recomputed from the channel masks and the same format pointer is returned;
// clearing the alpha mask turns the top byte into spare bits.
TEST(ColorFormat, FixSpareMask) {
  COLORFORMAT f;
  MakeColorFormat(&f, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
  EXPECT_EQ(FixColorFormatSpareMask(&f)->spareMask, 0u);
  f.alphaMask = 0;
  f.alphaWidth = 0;
  EXPECT_EQ(FixColorFormatSpareMask(&f)->spareMask, 0xFF000000u);
}

// SetPal8 leaves the palette alone, while SetGrey8 writes entry i as i in its three colour bytes
// and 0 in the fourth.
TEST(ColorFormat, StandardBuilders) {
  COLORFORMAT f;
  f.palette[7][0] = 99;
  SetPal8ColorFormat(&f);
  EXPECT_EQ(f.pixelBytes, 1);
  EXPECT_EQ(f.palette[7][0], 99);   // left as it was
  SetGrey8ColorFormat(&f);
  EXPECT_EQ(f.palette[7][0], 7);
  EXPECT_EQ(f.palette[200][2], 200);
  EXPECT_EQ(f.palette[200][3], 0);
  SetXRGB8ColorFormat(&f);
  EXPECT_EQ(f.spareMask, 0xFF000000u);
  EXPECT_EQ(f.alphaWidth, 0);
  SetARGB8ColorFormat(&f);
  EXPECT_EQ(f.alphaMask, 0xFF000000u);
  EXPECT_EQ(f.spareMask, 0u);
  SetRGB8ColorFormat(&f);
  EXPECT_EQ(f.pixelBytes, 3);
}

struct ToPixelCase {
  COLORFORMAT format;
  int r, g, b, a;
  uint32_t expected;
};

// Narrowing truncates: (200, 100, 8) gives 200 >> 3 = 25, 100 >> 2 = 25 and 8 >> 3 = 1. Spare bits
// are set to 1, and 4-bit alpha 128 becomes 8, giving 0x8F00.
TEST(ColorFormat, ColorToPixel) {
  COLORFORMAT xrgb, argb, wide;
  SetXRGB8ColorFormat(&xrgb);
  SetARGB8ColorFormat(&argb);
  MakeColorFormat(&wide, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000, 0, 0, 0);
  const ToPixelCase cases[] = {
      {xrgb, 255, 0, 0, 0, 0xFFFF0000u},                        // spare bits set
      {Format16(0xF800, 0x07E0, 0x001F), 255, 255, 255, 0, 0xFFFFu},
      {Format16(0xF800, 0x07E0, 0x001F), 200, 100, 8, 0, (25u << 11) | (25u << 5) | 1u},
      {Format16(0x7C00, 0x03E0, 0x001F), 0, 0, 0, 0, 0x8000u},  // spare bit
      {Format16(0x0F00, 0x00F0, 0x000F, 0xF000), 255, 0, 0, 128, 0x8F00u},
      {argb, 1, 2, 3, 4, 0x04010203u},
      {wide, 255, 255, 255, 255, 0xC0000000u},                  // 10-bit channels get 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorToPixel(&c.format, c.r, c.g, c.b, c.a), c.expected)
        << std::hex << c.format.redMask;
}

// Entry 3 is 2 away from blue 12 and entry 5 is 10 away from red 90. Entry 9 matches as well as
// entry 3 does, but the lower index is returned.
TEST(ColorFormat, ColorToPixelPaletteNearestFirstMinimum) {
  COLORFORMAT f;
  SetPal8ColorFormat(&f);
  for (int i = 0; i < 256; ++i) f.palette[i][0] = f.palette[i][1] = f.palette[i][2] = 255;
  f.palette[3][0] = 10;   // blue 10
  f.palette[9][0] = 10;   // same colour later: the first wins
  f.palette[5][2] = 100;  // red 100, rest 255
  EXPECT_EQ(ColorToPixel(&f, 255, 255, 12, 0), 3u);
  EXPECT_EQ(ColorToPixel(&f, 90, 255, 255, 0), 5u);
}

struct ToColorCase {
  COLORFORMAT format;
  uint32_t pixel;
  uint32_t r, g, b, a;
};

// Unlike narrowing, widening scales: 565 pixel 0x0410 has green 32 and blue 16, giving 32 * 255 /
// 63 = 129 and 16 * 255 / 31 = 131. A 2-bit alpha of 2 gives 170, and formats without alpha report
// 0.
TEST(ColorFormat, PixelToColor) {
  COLORFORMAT argb, xrgb;
  SetARGB8ColorFormat(&argb);
  SetXRGB8ColorFormat(&xrgb);
  const ToColorCase cases[] = {
      {Format16(0xF800, 0x07E0, 0x001F), 0xF800, 255, 0, 0, 0},
      {Format16(0xF800, 0x07E0, 0x001F), 0x0410, 0, 32 * 255 / 63, 16 * 255 / 31, 0},
      {Format16(0x0F00, 0x00F0, 0x000F, 0xF000), 0x7F00, 255, 0, 0, 7 * 255 / 15},
      {argb, 0x80FF1020, 0xFF, 0x10, 0x20, 0x80},
      {xrgb, 0xFF123456, 0x12, 0x34, 0x56, 0},
      {Format32(0xFF0000, 0xFF00, 0xFF, 0xC0000000), 0x80000000, 0, 0, 0, 2 * 255 / 3},
  };
  for (const auto& c : cases) {
    uint32_t r, g, b, a;
    PixelToColor(&c.format, c.pixel, &r, &g, &b, &a);
    EXPECT_EQ(r, c.r) << std::hex << c.pixel;
    EXPECT_EQ(g, c.g) << std::hex << c.pixel;
    EXPECT_EQ(b, c.b) << std::hex << c.pixel;
    EXPECT_EQ(a, c.a) << std::hex << c.pixel;
  }
  // Every output pointer may be null.
  EXPECT_EQ(PixelToColor(&argb, 0x12345678, nullptr, nullptr, nullptr, nullptr), 0);
}

// Widening scales by the ratio of the maximum values (16 * 255 / 31 = 131, and 1 in 2 bits gives
// 15 / 3 = 5), while narrowing shifts (200 >> 3 = 25, 1023 >> 2 = 255).
TEST(ColorFormat, WidthAdaptation) {
  struct {
    uint32_t v;
    int from, to;
    uint32_t expected;
  } cases[] = {
      {16, 5, 8, 131}, {31, 5, 8, 255}, {0, 5, 8, 0},  {200, 8, 5, 25}, {63, 6, 8, 255},
      {1, 1, 8, 255},  {1, 2, 4, 5},    {255, 8, 1, 1}, {77, 8, 8, 77},  {1023, 10, 8, 255},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AdaptChannelWidth(c.v, c.from, c.to), c.expected) << c.v << " " << c.from << "->" << c.to;
}

}  // namespace
