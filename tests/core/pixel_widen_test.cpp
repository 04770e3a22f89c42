// 16-bit pixels widen by bit replication on every backend: full intensity
// stays 255 and the same orange reads the same everywhere.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/present/widen.h"

namespace {

struct WidenCase {
  uint32_t r, g, b;       // masks
  uint16_t pixel;
  uint8_t want[3];
};

TEST(PixelWiden, SixteenBitChannelsRepeatTheirBits) {
  const WidenCase cases[] = {
      // 565: orange (255, 165, 0) stored as (31, 41, 0); 41 = 101001b -> 10100110b
      {0xF800, 0x07E0, 0x001F, 0xFD20, {255, 166, 0}},
      {0xF800, 0x07E0, 0x001F, 0xFFFF, {255, 255, 255}},
      {0xF800, 0x07E0, 0x001F, 0x0000, {0, 0, 0}},
      {0xF800, 0x07E0, 0x001F, 0x0841, {8, 8, 8}},   // one step of 5 and 6 bits meet at 8
      // 555: 16 = 10000b -> 10000100b
      {0x7C00, 0x03E0, 0x001F, 0x4210, {132, 132, 132}},
      {0x7C00, 0x03E0, 0x001F, 0x7FFF, {255, 255, 255}},
  };
  for (const WidenCase& c : cases) {
    uint16_t pixels[2] = {0, c.pixel};
    PresentBitmap bm{pixels, 4, 2, 1, 16, c.r, c.g, c.b};
    PixelWidener widener(&bm);
    uint8_t rgb[3];
    widener.ReadRgb(1, 0, rgb);
    EXPECT_EQ(rgb[0], c.want[0]) << std::hex << c.pixel;
    EXPECT_EQ(rgb[1], c.want[1]) << std::hex << c.pixel;
    EXPECT_EQ(rgb[2], c.want[2]) << std::hex << c.pixel;
    // The SDL texture's row holds the very same values.
    uint32_t row[2];
    widener.RowToXrgb(0, row);
    EXPECT_EQ(row[1], (uint32_t{c.want[0]} << 16) | (uint32_t{c.want[1]} << 8) | c.want[2]);
    // And so does the headless picture's row.
    uint8_t run[3];
    widener.RowToRgb(0, 1, 1, run);
    EXPECT_EQ(run[0], c.want[0]) << std::hex << c.pixel;
    EXPECT_EQ(run[1], c.want[1]) << std::hex << c.pixel;
    EXPECT_EQ(run[2], c.want[2]) << std::hex << c.pixel;
  }
}

TEST(PixelWiden, ThirtyTwoBitPixelsPassUnchangedWhateverTheMaskPositions) {
  uint32_t pixel = 0x00FFA500;
  PresentBitmap bm{&pixel, 4, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF};
  uint32_t row;
  PixelWidener(&bm).RowToXrgb(0, &row);
  EXPECT_EQ(row, 0x00FFA500u);
  // A top byte channel reads without shifting past the word.
  uint32_t bgrx = 0x00A5FF00u | 0x11000000u;
  PresentBitmap swapped{&bgrx, 4, 1, 1, 32, 0xFF00, 0xFF0000, 0xFF000000u};
  uint8_t rgb[3];
  PixelWidener(&swapped).ReadRgb(0, 0, rgb);
  EXPECT_EQ(rgb[0], 0xFF);
  EXPECT_EQ(rgb[1], 0xA5);
  EXPECT_EQ(rgb[2], 0x11);
}

}  // namespace
