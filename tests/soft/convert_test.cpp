// Conversion of decoded images into memory images: pixels, premultiplied
// copy, run table and palette block.
#include "engine/image/baseimage.h"
#include "tests/soft/soft_fixture.h"

namespace {

// Rows are copied one at a time because the base image's pitch may be wider than w * 4. px holds w
// * h colours, row after row.
BASEIMAGE Argb(int w, int h, const std::vector<uint32_t>& px) {
  BASEIMAGE b{};
  EXPECT_EQ(0, CreateARGB8BaseImage(w, h, &b));
  for (int y = 0; y < h; y++)
    std::memcpy(static_cast<uint8_t*>(b.pixels) + size_t(y) * b.pitch, &px[size_t(y) * w], size_t(w) * 4);
  return b;
}

TEST_F(SoftTest, RunTableCodes) {
  // One row of 70: 3 transparent, 66 opaque, 1 partly transparent.
  std::vector<uint32_t> px(70, 0xFF123456);
  px[0] = px[1] = px[2] = 0x00123456;
  px[69] = 0x80123456;
  BASEIMAGE base = Argb(70, 1, px);
  MEMIMG* m = Make(70, 1, 1, 0, 0, 1, 0, 1);
  ASSERT_EQ(70, BaseImageToMemImg(&base, nullptr, m, 0, 0, 70, 1, 0, 0, 0));
  ASSERT_EQ(1, m->base->runTableValid);
  // Each code puts a kind in the top two bits and a count less one in the low six. Here, 3
  // transparent pixels give 0x00 | 2; 66 opaque pixels split into 64 (63) and 2 (1); the one
  // partly transparent pixel gives 0x80 | 0; 0xC0 closes the table.
  const uint8_t expected[] = {0x00 | 2, 0x40 | 63, 0x40 | 1, 0x80 | 0, 0xC0};
  EXPECT_EQ(0, std::memcmp(expected, m->base->runTable, sizeof(expected)));

  // A part of the image builds nothing.
  MEMIMG* part = Make(70, 1, 1, 0, 0, 1, 0, 1);
  // Converting only 10 of the 70 columns leaves both derived copies marked invalid.
  ASSERT_EQ(10, BaseImageToMemImg(&base, nullptr, part, 0, 0, 10, 1, 0, 0, 0));
  EXPECT_EQ(0, part->base->runTableValid);
  EXPECT_EQ(0, part->base->premultipliedValid);
  ReleaseBaseImage(&base);
}

TEST_F(SoftTest, PremultipliedCopy) {
  BASEIMAGE base = Argb(1, 1, {0x80FF8040});
  MEMIMG* m32 = Make(1, 1, 1, 0, 0, 1, 0, 1);
  ASSERT_EQ(1, BaseImageToMemImg(&base, nullptr, m32, 0, 0, 1, 1, 0, 0, 0));
  ASSERT_EQ(1, m32->base->premultipliedValid);
  uint32_t v;
  std::memcpy(&v, m32->premultiplied, 4);
  // Each colour byte is multiplied by alpha and shifted right by 8, while alpha stays: 0xFF * 0x80
  // >> 8 = 0x7F, 0x80 gives 0x40 and 0x40 gives 0x20.
  EXPECT_EQ(0x807F4020u, v);
  ReleaseBaseImage(&base);

  base = Argb(1, 1, {0x80FFFFFF});
  MEMIMG* m16 = Make(1, 1, 0, 0, 0, 1, 0, 1);
  ASSERT_EQ(1, BaseImageToMemImg(&base, nullptr, m16, 0, 0, 1, 1, 0, 0, 0));
  // In the 16-bit alpha layout, the low 16 bits hold the 565 colour and byte 2 holds alpha.
  EXPECT_EQ(0x0080FFFFu, Px(m16, 0, 0) & 0xFFFFFF);  // byte 3 is spare
  std::memcpy(&v, m16->premultiplied, 4);
  // The 565 fields are scaled by alpha 128: red 31 * 128 >> 8 = 15, green 63 gives 31, blue 15.
  // This packs to 0x7BEF with alpha 0x80 in byte 2.
  EXPECT_EQ(0x00807BEFu, v);
  ReleaseBaseImage(&base);
}

TEST_F(SoftTest, PaletteBlockAndUsedCount) {
  BASEIMAGE pal{};
  SetPal8ColorFormat(&pal.format);
  uint8_t idx[4] = {0, 1, 5, 1};
  pal.width = 4;
  pal.height = 1;
  pal.pitch = 4;
  pal.pixels = idx;
  // Palette entries are stored in blue, green, red order.
  pal.format.palette[1][0] = 0x10;  // blue
  pal.format.palette[1][1] = 0x20;  // green
  pal.format.palette[1][2] = 0x30;  // red
  for (int fmt = 0; fmt < 2; fmt++) {
    MEMIMG* m = Make(4, 1, fmt, 0, 1, 0, 0, 1);
    ASSERT_EQ(4, BaseImageToMemImg(&pal, nullptr, m, 0, 0, 4, 1, 0, 0, 0));
    // The highest index present is 5, so six entries are counted as used.
    EXPECT_EQ(6, m->base->paletteUsed);
    EXPECT_EQ(5, m->pixels[2]);
    uint32_t entry = 0, copy = 0;
    int bytes = fmt ? 4 : 2;
    std::memcpy(&entry, m->base->palette + bytes, size_t(bytes));
    std::memcpy(&copy, m->base->paletteCopy + bytes, size_t(bytes));
    // In 565, entry 1 becomes red 0x30 >> 3 = 6, green 0x20 >> 2 = 8 and blue 0x10 >> 3 = 2, which
    // packs to 0x3102.
    EXPECT_EQ(fmt ? 0x00302010u : 0x3102u, entry);
    EXPECT_EQ(entry, copy);
    // Index 0 is the key: a run table marks it transparent.
    EXPECT_EQ(0x00 | 0, m->base->runTable[0]);
    EXPECT_EQ(0x40 | 2, m->base->runTable[1]);
  }
}

TEST_F(SoftTest, KeyedConversionIntoAlphaLayout) {
  // With trans on, pixels of the key colour get alpha 0, all others 255.
  BASEIMAGE base{};
  ASSERT_EQ(0, CreateXRGB8BaseImage(2, 1, &base));
  uint32_t px[2] = {0x00FF00FF, 0x00123456};
  std::memcpy(base.pixels, px, 8);
  MEMIMG* m = Make(2, 1, 1, 0, 0, 1, 0x00FF00FF, 0);
  // The final argument turns trans on, so 0x00FF00FF, the image's key, is matched.
  ASSERT_EQ(2, BaseImageToMemImg(&base, nullptr, m, 0, 0, 2, 1, 0, 0, 1));
  EXPECT_EQ(0u, Px(m, 0, 0) >> 24);
  EXPECT_EQ(0xFF123456u, Px(m, 1, 0));
  ReleaseBaseImage(&base);
}

// In format 2 there is one byte per pixel, and a grey input keeps its level: 0x80 stays 0x80.
TEST_F(SoftTest, BlendImageConversionKeepsTheGreyLevel) {
  BASEIMAGE base{};
  ASSERT_EQ(0, CreateXRGB8BaseImage(3, 1, &base));
  uint32_t px[3] = {0x00000000, 0x00808080, 0x00FFFFFF};
  std::memcpy(base.pixels, px, 12);
  MEMIMG* m = Make(3, 1, 2, 0);
  ASSERT_EQ(3, BaseImageToMemImg(&base, nullptr, m, 0, 0, 3, 1, 0, 0, 0));
  EXPECT_EQ(0x00, m->pixels[0]);
  EXPECT_EQ(0x80, m->pixels[1]);
  EXPECT_EQ(0xFF, m->pixels[2]);
  ReleaseBaseImage(&base);
}

}  // namespace
