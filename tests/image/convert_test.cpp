/*
 * Tests ConvertPixels, the pixel-rectangle converter between colour formats, mostly through
 * Convert, which places the rectangle at the origin and turns every flag off by default. The cases
 * cover colour keys turned into alpha, palette copies, remaps and nearest matches, same-layout
 * copies with mirroring and key skipping, separate alpha pictures, red-as-alpha masks, two dither
 * modes and channel width changes. The last test compares ConvertPixels byte for byte with
 * ConvertPixelsGeneral across many format pairs and flag sets, leaving out the pairs where the
 * layouts match or keying is the only change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/image/baseimage.h"
#include "engine/image/convert_internal.h"
#include "test_util.h"

namespace {

COLORFORMAT Argb() { COLORFORMAT f; SetARGB8ColorFormat(&f); return f; }
COLORFORMAT Xrgb() { COLORFORMAT f; SetXRGB8ColorFormat(&f); return f; }
COLORFORMAT Rgb() { COLORFORMAT f; SetRGB8ColorFormat(&f); return f; }
COLORFORMAT Rgb565() { return Format16(0xF800, 0x07E0, 0x001F); }
COLORFORMAT Xrgb1555() { return Format16(0x7C00, 0x03E0, 0x001F); }
COLORFORMAT Argb1555() { return Format16(0x7C00, 0x03E0, 0x001F, 0x8000); }
COLORFORMAT Argb4444() { return Format16(0x0F00, 0x00F0, 0x000F, 0xF000); }
COLORFORMAT Abgr8() { return Format32(0xFF, 0xFF00, 0xFF0000, 0xFF000000); }
COLORFORMAT A2R10G10B10() { return Format32(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000); }
COLORFORMAT Pal() {
  COLORFORMAT f;
  SetPal8ColorFormat(&f);
  for (int i = 0; i < 256; ++i) {
    f.palette[i][0] = uint8_t(i * 7);
    f.palette[i][1] = uint8_t(255 - i);
    f.palette[i][2] = uint8_t(i * 13 + 1);
    f.palette[i][3] = 0;
  }
  return f;
}

// PixelRect holds corners, so {0, 0, w, h} is also the size. The arguments after the rectangle are
// mirror, transAlpha, key, dither, noColor, alphaFromRed, keySkip and remap.
int Convert(void* dst, int dstPitch, const COLORFORMAT& df, const void* src, int srcPitch,
            const COLORFORMAT& sf, int w, int h, int mirror = 0, int transAlpha = 0,
            uint32_t key = 0, int dither = 0, int noColor = 0, int alphaFromRed = 0,
            int keySkip = 0, int remap = 0, const void* alpha = nullptr, int alphaPitch = 0,
            const COLORFORMAT* af = nullptr) {
  PixelRect r = {0, 0, w, h};
  return ConvertPixels(dst, dstPitch, &df, src, srcPitch, &sf, alpha, alphaPitch, af, 0, 0, &r,
                       mirror, transAlpha, key, dither, noColor, alphaFromRed, keySkip, remap);
}

// Key 0xFF00FF matches pixels 0 and 2, whatever their top byte, and only those get alpha 0. Pixel
// 3 differs by one blue bit and stays opaque, because the source has no alpha and the destination
// maximum is used.
TEST(ConvertPixels, TransAlphaXrgbToArgbKeysOutOnlyTheKeyColour) {
  const uint32_t src[4] = {0xFFFF00FF, 0xFF00FF00, 0x00FF00FF, 0xFFFF00FE};
  uint32_t dst[4] = {};
  auto x = Xrgb(), a = Argb();
  ASSERT_EQ(Convert(dst, 16, a, src, 16, x, 4, 1, 0, 1, 0xFF00FF), 0);
  // The spare byte of the source does not take part in the comparison.
  EXPECT_EQ(dst[0], 0x00FF00FFu);
  EXPECT_EQ(dst[1], 0xFF00FF00u);
  EXPECT_EQ(dst[2], 0x00FF00FFu);
  EXPECT_EQ(dst[3], 0xFFFF00FEu);
}

// 0xF81F is red 31, green 0, blue 31, and the key 0xFC00FC narrowed to 5-6-5 is the same, so pixel
// 0 is keyed out and widens to 0x00FF00FF. 0xF81E has blue 30, so it stays opaque.
TEST(ConvertPixels, TransAlphaThroughThePixelRule) {
  // R5G6B5 -> A8R8G8B8: the key colour is compared in the source's own precision.
  const uint16_t src[3] = {0xF81F, 0xF81E, 0x0000};
  uint32_t dst[3] = {};
  auto s = Rgb565(), a = Argb();
  ASSERT_EQ(Convert(dst, 12, a, src, 6, s, 3, 1, 0, 1, 0xFC00FC), 0);
  EXPECT_EQ(dst[0], 0x00FF00FFu);
  EXPECT_EQ(dst[1] >> 24, 0xFFu);
  EXPECT_EQ(dst[2], 0xFF000000u);
}

TEST(ConvertPixels, EmptyRectangleFails) {
  uint32_t p = 0;
  auto a = Argb();
  PixelRect r = {2, 0, 2, 1};
  EXPECT_EQ(ConvertPixels(&p, 4, &a, &p, 4, &a, nullptr, 0, nullptr, 0, 0, &r, 0, 0, 0, 0, 0, 0, 0, 0), -1);
}

// The palette's colours differ in their green byte (255 - i), so every index has a unique colour
// and a reversed palette remaps i to 255 - i.
TEST(ConvertPixels, PaletteCases) {
  auto pal = Pal();
  const uint8_t src[6] = {1, 7, 3, 200, 0, 4};
  uint8_t dst[6] = {};
  // Index copy returns the largest index copied.
  EXPECT_EQ(Convert(dst, 6, pal, src, 6, pal, 6, 1), 200);
  EXPECT_EQ(std::memcmp(dst, src, 6), 0);
  // Remap into a palette in another order: each colour finds its entry.
  COLORFORMAT other = pal;
  for (int i = 0; i < 256; ++i) std::memcpy(other.palette[255 - i], pal.palette[i], 4);
  EXPECT_EQ(Convert(dst, 6, other, src, 6, pal, 6, 1, 0, 0, 0, 0, 0, 0, 0, 1), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dst[i], 255 - src[i]);
  // True colour into a palette: the nearest entry.
  const uint32_t tc[2] = {ColorToPixel(&pal, 0, 0, 0, 0), 0};
  uint32_t colours[2];
  auto x = Xrgb();
  for (int i = 0; i < 2; ++i) {
    const uint8_t* e = pal.palette[i == 0 ? 10 : 77];
    colours[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  }
  (void)tc;
  // The two true colours are palette entries 10 and 77 packed as 0xRRGGBB, so each finds its own
  // entry.
  EXPECT_EQ(Convert(dst, 2, pal, colours, 8, x, 2, 1), 0);
  EXPECT_EQ(dst[0], 10);
  EXPECT_EQ(dst[1], 77);
  // Index to index with a flag the copies do not take: refused.
  EXPECT_EQ(Convert(dst, 6, pal, src, 6, pal, 6, 1, 0, 0, 0, 0, 1), -1);
  // Palette to true colour, mirrored, with index keying.
  uint32_t out[6] = {0, 0, 0, 0, 0, 0};
  auto a = Argb();
  // Mirrored, so out[5 - i] takes src[i]. out[4] would take index 7, the key, and keySkip leaves
  // it 0, while out[5] takes index 1 as an opaque colour.
  EXPECT_EQ(Convert(out, 24, a, src, 6, pal, 6, 1, 1, 0, 7, 0, 0, 0, 1), 0);
  EXPECT_EQ(out[4], 0u);   // index 7 (second pixel, mirrored) skipped
  const uint8_t* e = pal.palette[1];
  EXPECT_EQ(out[5], 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
}

TEST(ConvertPixels, SameLayoutMirrorAndKeySkip) {
  const uint16_t src[4] = {1, 2, 3, 4};
  uint16_t dst[4] = {9, 9, 9, 9};
  auto f = Rgb565();
  // Mirrored, dst[1] would take src[2] = 3, which equals the key, so keySkip leaves the 9 in
  // place.
  EXPECT_EQ(Convert(dst, 8, f, src, 8, f, 4, 1, 1, 0, 3, 0, 0, 0, 1), 0);
  EXPECT_EQ(dst[0], 4);
  EXPECT_EQ(dst[1], 9);   // the key (3) left the pixel alone
  EXPECT_EQ(dst[2], 2);
  EXPECT_EQ(dst[3], 1);
}

// A grey alpha picture supplies alpha from its value, while an A8R8G8B8 picture supplies only its
// alpha byte (0x11FFFFFF gives 0x11). With alphaFromRed and noColor, red 0x10 becomes alpha and
// the colour is zeroed. Into A4R4G4B4 without source alpha, alpha is F, and 0x10, 0x20 and 0x30
// narrow to 1, 2 and 3.
TEST(ConvertPixels, AlphaSourcesAndFlags) {
  const uint32_t src[2] = {0xFF102030, 0xFFF0E0D0};
  uint32_t dst[2];
  auto x = Xrgb(), a = Argb();
  // A grey alpha picture gives alpha through its channel.
  COLORFORMAT grey;
  SetGrey8ColorFormat(&grey);
  const uint8_t alpha[2] = {0x40, 0xC0};
  EXPECT_EQ(Convert(dst, 8, a, src, 8, x, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, alpha, 2, &grey), 0);
  EXPECT_EQ(dst[0], 0x40102030u);
  EXPECT_EQ(dst[1], 0xC0F0E0D0u);
  // An A8R8G8B8 alpha picture gives its alpha channel.
  const uint32_t alpha32[2] = {0x11FFFFFF, 0x22000000};
  EXPECT_EQ(Convert(dst, 8, a, src, 8, x, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, alpha32, 8, &a), 0);
  EXPECT_EQ(dst[0], 0x11102030u);
  EXPECT_EQ(dst[1], 0x22F0E0D0u);
  // alphaFromRed and noColor: a mask from the red channel.
  EXPECT_EQ(Convert(dst, 8, a, src, 8, x, 2, 1, 0, 0, 0, 0, 1, 1), 0);
  EXPECT_EQ(dst[0], 0x10000000u);
  EXPECT_EQ(dst[1], 0xF0000000u);
  // No alpha in the source: the destination maximum.
  auto a4 = Argb4444();
  uint16_t d16[2];
  EXPECT_EQ(Convert(d16, 4, a4, src, 8, x, 2, 1), 0);
  EXPECT_EQ(d16[0], 0xF123);
  EXPECT_EQ(d16[1], 0xFFED);
}

TEST(ConvertPixels, Dithers) {
  // 8-bit red 4 into 5 bits: 3 dropped bits of value 4.
  std::vector<uint32_t> src(16, 0xFF040404);
  std::vector<uint16_t> dst(16);
  auto x = Xrgb(), d = Rgb565();
  // 8-bit red 4 narrows to 0, and only dithering can lift it to 1; dither 1 uses the 4 x 4 matrix
  // by position.
  ASSERT_EQ(Convert(dst.data(), 8, d, src.data(), 16, x, 4, 4, 0, 0, 0, 1), 0);
  // Ordered: threshold (m << 3) >> 4 = m / 2 < 4 for matrix values 0-7.
  const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < 4; ++y)
    for (int xx = 0; xx < 4; ++xx) {
      int red = dst[y * 4 + xx] >> 11;
      EXPECT_EQ(red, ((matrix[y][xx] << 3) >> 4) < 4 ? 1 : 0) << xx << "," << y;
    }
  // Running error: 4 + 4 = 8 > 7 every second pixel.
  ASSERT_EQ(Convert(dst.data(), 32, d, src.data(), 64, x, 16, 1, 0, 0, 0, 2), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i] >> 11, i % 2 ? 1 : 0) << i;
  // Clamped to the channel: 255 stays 31.
  uint32_t white = 0xFFFFFFFF;
  uint16_t out;
  ASSERT_EQ(Convert(&out, 2, d, &white, 4, x, 1, 1, 0, 0, 0, 1), 0);
  EXPECT_EQ(out, 0xFFFF);
}

TEST(ConvertPixels, WidthAdaptationInBothDirections) {
  const uint16_t src[2] = {0x8010, 0x7FFF};   // X1R5G5B5: blue 16; white
  uint32_t dst[2];
  auto s = Xrgb1555(), a = Argb();
  // The spare bit of 0x8010 is ignored; blue 16 widens to 131, and alpha is 255 because X1R5G5B5
  // has none.
  ASSERT_EQ(Convert(dst, 8, a, src, 4, s, 2, 1), 0);
  EXPECT_EQ(dst[0], 0xFF000083u);   // 16 -> 131
  EXPECT_EQ(dst[1], 0xFFFFFFFFu);
  const uint32_t narrow = 0xFFC80000;   // red 200
  uint16_t d16;
  auto f = Rgb565();
  ASSERT_EQ(Convert(&d16, 2, f, &narrow, 4, a, 1, 1), 0);
  EXPECT_EQ(d16 >> 11, 25);
}

// The shortcut loops must give exactly the pixel-by-pixel rule's bytes.
TEST(ConvertPixels, ShortcutsMatchThePixelRule) {
  // The list includes masks that are not contiguous and a format with no blue mask, so the general
  // rule is tried well beyond the usual layouts.
  const COLORFORMAT formats[] = {Argb(), Xrgb(), Rgb(), Rgb565(), Xrgb1555(), Argb1555(),
                                 Argb4444(), Abgr8(), A2R10G10B10(), Pal(),
                                 Format16(0xF00F, 0x0FF0, 0), Format32(0xFF00FF, 0xFF00, 0)};
  // A fixed seed repeats the same data on every run; about a quarter of the bytes are forced to 0
  // so black pixels and zero channels appear.
  std::mt19937 rng(1234);
  const int w = 9, h = 5;
  struct Flags {
    int mirror, transAlpha, dither, noColor, alphaFromRed, keySkip;
  };
  const Flags flagSets[] = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0},
                            {0, 0, 1, 0, 0, 0}, {0, 0, 2, 0, 0, 0}, {0, 0, 0, 1, 0, 0},
                            {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}, {1, 0, 1, 0, 0, 1}};
  int compared = 0;
  for (const auto& sf : formats) {
    for (const auto& df : formats) {
      if (df.pixelBytes == 1) continue;   // index targets have their own cases
      for (const auto& fl : flagSets) {
        std::vector<uint8_t> src(size_t(w) * h * 4 + 8);
        for (auto& b : src) b = uint8_t(rng() & 3 ? rng() : 0);
        // Make the key appear in the picture.
        const uint32_t key = fl.transAlpha ? 0x00FF00FF : ReadPixelBytes(src.data(), sf.pixelBytes);
        bool sameLayout = SameColorLayout(sf, df) && !fl.transAlpha && !fl.noColor && !fl.alphaFromRed;
        bool keyToAlpha = fl.transAlpha && df.alphaWidth && sf.pixelBytes == df.pixelBytes &&
                          sf.redMask == df.redMask && sf.greenMask == df.greenMask &&
                          sf.blueMask == df.blueMask && !fl.noColor && !fl.alphaFromRed;
        // Both paths see identical flags, so a byte difference can only come from the fast path.
        if (sameLayout || keyToAlpha) continue;
        // Both buffers start as 0x5A, so skipped pixels and the unused tail of each
        // 4-byte-per-pixel row compare too.
        std::vector<uint8_t> fast(size_t(w) * h * 4 + 8, 0x5A), slow(fast);
        PixelRect r = {0, 0, w, h};
        int a = ConvertPixels(fast.data(), w * 4, &df, src.data(), w * 4, &sf, nullptr, 0, nullptr, 0,
                              0, &r, fl.mirror, fl.transAlpha, key, fl.dither, fl.noColor,
                              fl.alphaFromRed, fl.keySkip, 0);
        int b = ConvertPixelsGeneral(slow.data(), w * 4, &df, src.data(), w * 4, &sf, nullptr, 0,
                                     nullptr, 0, 0, &r, fl.mirror, fl.transAlpha, key, fl.dither,
                                     fl.noColor, fl.alphaFromRed, fl.keySkip);
        ASSERT_EQ(a, b);
        ASSERT_EQ(fast, slow) << "src " << std::hex << sf.redMask << "/" << int(sf.pixelBytes)
                              << " dst " << df.redMask << "/" << int(df.pixelBytes) << std::dec
                              << " mirror " << fl.mirror << " trans " << fl.transAlpha
                              << " dither " << fl.dither << " key " << fl.keySkip;
        ++compared;
      }
    }
  }
  // Keeps the skips above from silently leaving no pairs compared.
  EXPECT_GT(compared, 0);
}

}  // namespace
