/*
 * Exercises the base-image routines by building small pictures, running one routine and comparing
 * chosen pixels with hand-worked values. The routines covered are creation and release, data sizes
 * of block-compressed images with mip levels, pixel reads and writes, clipped copies, DXT decoding
 * both per pixel and for a whole image, stretching, mirroring and half turns, halving, and alpha
 * classification. Numbered makes A8R8G8B8 pictures whose pixels encode their own coordinates, so a
 * moved pixel shows where it came from. At reads any pixel through the row pitch, so images whose
 * pitch is wider than their pixels can be checked the same way.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "test_util.h"

namespace {

// An A8R8G8B8 image whose pixel (x, y) is 0xFF000000 | y << 8 | x.
BASEIMAGE Numbered(int w, int h) {
  // The pitch is in bytes, so it is divided by 4 to index 32-bit pixels; for example pixel (2, 1)
  // becomes 0xFF000102.
  BASEIMAGE img;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
  // void.
  EXPECT_EQ(CreateARGB8BaseImage(w, h, &img), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      static_cast<uint32_t*>(img.pixels)[y * img.pitch / 4 + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
  return img;
}

uint32_t At(const BASEIMAGE& img, int x, int y) {
  uint32_t v;
  // memcpy reads the 4 bytes at byte offset y * pitch + x * 4 without assuming the address is
  // aligned for uint32_t.
  std::memcpy(&v, static_cast<uint8_t*>(img.pixels) + y * img.pitch + x * 4, 4);
  return v;
}

// A 5-pixel RGB8 row is 15 bytes, rounded up to a pitch of 16, so 3 rows take 48 bytes. Release
// must clear the pointer and the size, and 100000 x 100000 at 4 bytes a pixel is refused.
TEST(BaseImage, CreateAndRelease) {
  BASEIMAGE img;
  COLORFORMAT rgb;
  SetRGB8ColorFormat(&rgb);
  ASSERT_EQ(CreateBaseImage(5, 3, &rgb, &img), 0);
  EXPECT_EQ(img.pitch, 16);   // 15 rounded up to 4
  EXPECT_EQ(img.mipCount, 0);
  EXPECT_EQ(GetBaseImageDataSize(&img), 48);
  ReleaseBaseImage(&img);
  EXPECT_EQ(img.pixels, nullptr);
  EXPECT_EQ(img.width, 0);
  // A size no block can hold is refused.
  EXPECT_EQ(CreateARGB8BaseImage(100000, 100000, &img), -1);
}

// mipCount counts every level including the base, with 0 meaning the base alone; compression 1
// uses 8-byte blocks, while 3 and 5 use 16-byte blocks. Level 0 counts whole 4 x 4 blocks only, so
// 6 x 6 holds one. Later levels count the blocks covering them, with at least one: a 16 x 4 strip
// gives 4 blocks (32 bytes), then 8 x 2 needs 2 (16), then 4 x 1, 2 x 1 and 1 x 1 need one each
// (8). Compression 7 gives -1.
TEST(BaseImage, DataSizes) {
  struct {
    int compression, width, height, mips;
    int expected;
  } cases[] = {
      {1, 6, 6, 0, 8},             // one whole block
      {1, 4, 4, 0, 8},
      {5, 8, 8, 0, 64},
      {1, 8, 8, 3, 32 + 8 + 8},    // levels never below 8 bytes
      {3, 16, 16, 2, 256 + 64},
      // Levels below 4 x 4 still take a whole block: 16 bytes for DXT2-5.
      {5, 16, 16, 5, 256 + 64 + 16 + 16 + 16},
      // A strip's levels count the blocks that cover them, not a quarter.
      {1, 16, 4, 5, 32 + 16 + 8 + 8 + 8},
      {7, 4, 4, 0, -1},
  };
  for (const auto& c : cases) {
    BASEIMAGE img = {};
    img.format.compression = uint8_t(c.compression);
    img.width = c.width;
    img.height = c.height;
    img.mipCount = c.mips;
    EXPECT_EQ(GetBaseImageDataSize(&img), c.expected) << c.compression << " " << c.width;
  }
}

// Magenta at (1, 1) in R5G6B5 is stored as 0xF81F. GetBaseImagePixel widens 31 back to 255, while
// GetBaseImagePixelPacked returns 8-bit channels as 31 << 3 = 0xF8, that is 0x00F800F8, and writes
// the stored value to raw. Coordinates outside the 2 x 2 picture return -1.
TEST(BaseImage, PixelGetSet) {
  BASEIMAGE img;
  COLORFORMAT f = Format16(0xF800, 0x07E0, 0x001F);
  ASSERT_EQ(CreateBaseImage(2, 2, &f, &img), 0);
  EXPECT_EQ(SetBaseImagePixel(&img, 1, 1, 255, 0, 255, 0), 0);
  EXPECT_EQ(SetBaseImagePixel(&img, 2, 0, 1, 1, 1, 1), -1);
  EXPECT_EQ(SetBaseImagePixel(&img, 0, -1, 1, 1, 1, 1), -1);
  uint32_t r, g, b, a;
  EXPECT_EQ(GetBaseImagePixel(&img, 1, 1, &r, &g, &b, &a), 0);
  EXPECT_EQ(r, 255u);
  EXPECT_EQ(g, 0u);
  EXPECT_EQ(b, 255u);
  EXPECT_EQ(GetBaseImagePixel(&img, 0, 2, &r, &g, &b, &a), -1);
  uint32_t raw;
  EXPECT_EQ(GetBaseImagePixelPacked(&img, 1, 1, &raw), 0x00F800F8u);
  EXPECT_EQ(raw, 0xF81Fu);
  ReleaseBaseImage(&img);
}

// The arguments are the source rectangle (0, 0, 4, 4) and a destination origin of (-1, -2), so
// destination (0, 0) takes source (1, 2) = 0xFF000201. Destination (0, 2) would need source row 4,
// which does not exist, so it stays 0. A copy that lands wholly outside still returns 0.
TEST(BaseImage, BltClipsBothSides) {
  BASEIMAGE src = Numbered(4, 4), dst;
  ASSERT_EQ(CreateARGB8BaseImage(3, 3, &dst), 0);
  std::memset(dst.pixels, 0, size_t(dst.pitch) * 3);
  // Negative destination origin moves the source origin.
  ASSERT_EQ(BltBaseImage(0, 0, 4, 4, -1, -2, &src, &dst), 0);
  EXPECT_EQ(At(dst, 0, 0), 0xFF000201u);
  EXPECT_EQ(At(dst, 2, 1), 0xFF000303u);
  EXPECT_EQ(At(dst, 0, 2), 0u);   // nothing from outside the source
  // Nothing to copy: 0.
  EXPECT_EQ(BltBaseImage(0, 0, 4, 4, 3, 0, &src, &dst), 0);
  ReleaseBaseImage(&src);
  ReleaseBaseImage(&dst);
}

// Origin (1, 1) puts source (0, 0) at (1, 1) and source (1, 1) at (2, 2); origin (-1, 0) clips the
// left column, so (0, 0) takes source (1, 0).
TEST(BaseImage, WholeImageBltFromC) {
  BASEIMAGE src = Numbered(2, 2), dst;
  ASSERT_EQ(CreateARGB8BaseImage(3, 3, &dst), 0);
  std::memset(dst.pixels, 0, size_t(dst.pitch) * 3);
  ASSERT_EQ(BltBaseImageWhole(1, 1, &src, &dst), 0);
  EXPECT_EQ(At(dst, 1, 1), 0xFF000000u);
  EXPECT_EQ(At(dst, 2, 2), 0xFF000101u);
  EXPECT_EQ(At(dst, 0, 0), 0u);
  ASSERT_EQ(BltBaseImageWhole(-1, 0, &src, &dst), 0);   // clipped on the left
  EXPECT_EQ(At(dst, 0, 0), 0xFF000001u);
  EXPECT_EQ(BltBaseImageWhole(0, 0, nullptr, &dst), -1);
  ReleaseBaseImage(&src);
  ReleaseBaseImage(&dst);
}

// Reading one pixel of DXT data gives what the whole-image decode gives,
// for every pixel of two different blocks and the partial column after them.
TEST(BaseImage, PackedPixelOfDxtDataDecodesItsBlock) {
  // Two blocks of arbitrary bytes cover a 10 x 4 image: columns 0-7 lie in whole blocks and 8-9
  // form the partial column. The per-pixel read must agree with the whole decode at every
  // position, for DXT1 and DXT5.
  for (int kind : {1, 5}) {
    const int blockBytes = kind == 1 ? 8 : 16;
    BASEIMAGE dxt = {};
    dxt.format.compression = uint8_t(kind);
    dxt.width = 10;
    dxt.height = 4;
    uint8_t* blocks = static_cast<uint8_t*>(QV_ALLOC_ZERO(size_t(blockBytes) * 2));
    for (int i = 0; i < blockBytes * 2; ++i) blocks[i] = uint8_t(i * 37 + 11 + kind);
    dxt.pixels = blocks;
    // decoded shares the header but gets its own copy of the bytes, because DecodeBaseImageDxt
    // rewrites the image it is given (the DXT5 test sees compression turn 0), while dxt must stay
    // compressed for the per-pixel reads.
    BASEIMAGE decoded = dxt;
    decoded.pixels = QV_ALLOC(size_t(blockBytes) * 2);
    std::memcpy(decoded.pixels, blocks, size_t(blockBytes) * 2);
    ASSERT_EQ(DecodeBaseImageDxt(&decoded), 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 10; ++x) {
        // Starting raw at 1 shows that each call really writes it.
        uint32_t raw = 1;
        EXPECT_EQ(GetBaseImagePixelPacked(&dxt, x, y, &raw), At(decoded, x, y)) << kind << ": " << x << "," << y;
        EXPECT_EQ(raw, At(decoded, x, y));
      }
    uint32_t raw = 1;
    // Column 10 lies outside the 10-wide image, so both the result and raw are 0.
    EXPECT_EQ(GetBaseImagePixelPacked(&dxt, 10, 0, &raw), 0u);
    EXPECT_EQ(raw, 0u);
    ReleaseBaseImage(&decoded);
    QV_FREE(blocks);
  }
}

// StretchBltBaseImage takes corner pairs; equal-size rectangles must copy every byte unchanged
// with both samplers. A source that reaches x 6 on a 5-wide picture is refused, and so is a source
// with zero width (2 to 2).
TEST(BaseImage, StretchOfEqualSizeIsAnExactCopy) {
  BASEIMAGE src = Numbered(5, 4), dst;
  ASSERT_EQ(CreateARGB8BaseImage(5, 4, &dst), 0);
  for (int bilinear = 0; bilinear < 2; ++bilinear) {
    std::memset(dst.pixels, 0, size_t(dst.pitch) * 4);
    ASSERT_EQ(StretchBltBaseImage(0, 0, 5, 4, &src, 0, 0, 5, 4, &dst, bilinear), 0);
    EXPECT_EQ(std::memcmp(src.pixels, dst.pixels, size_t(src.pitch) * 4), 0);
  }
  EXPECT_EQ(StretchBltBaseImage(0, 0, 6, 4, &src, 0, 0, 5, 4, &dst, 0), -1);
  EXPECT_EQ(StretchBltBaseImage(2, 0, 2, 4, &src, 0, 0, 5, 4, &dst, 0), -1);
  ReleaseBaseImage(&src);
  ReleaseBaseImage(&dst);
}

// Nearest sampling doubles 2 x 1 into 4 x 1 as 0, 0, 1, 1. Bilinear at destination x 1 samples
// halfway, where the truncated weights are w10 = 32767 and w00 = 32766. Red becomes 32767 * 200 >>
// 16 = 99, and alpha becomes (32766 + 32767) * 255 >> 16 = 254 rather than 255, because the
// weights sum to 65533.
TEST(BaseImage, StretchNearestAndBilinear) {
  BASEIMAGE src, dst;
  ASSERT_EQ(CreateARGB8BaseImage(2, 1, &src), 0);
  static_cast<uint32_t*>(src.pixels)[0] = 0xFF000000;
  static_cast<uint32_t*>(src.pixels)[1] = 0xFFC80000;   // red 200
  ASSERT_EQ(CreateARGB8BaseImage(4, 1, &dst), 0);
  ASSERT_EQ(StretchBltBaseImage(0, 0, 2, 1, &src, 0, 0, 4, 1, &dst, 0), 0);
  EXPECT_EQ(At(dst, 1, 0), 0xFF000000u);
  EXPECT_EQ(At(dst, 2, 0), 0xFFC80000u);
  ASSERT_EQ(StretchBltBaseImage(0, 0, 2, 1, &src, 0, 0, 4, 1, &dst, 1), 0);
  // x = 0.5: w00 = w10 = (32767 * 65535) >> 16 / (32768 * 65535) >> 16.
  uint32_t w10 = uint32_t((uint64_t(32768) * 65535) >> 16);
  uint32_t w00 = uint32_t((uint64_t(32767) * 65535) >> 16);
  EXPECT_EQ((At(dst, 1, 0) >> 16) & 0xFF, (w10 * 200) >> 16);
  EXPECT_EQ(At(dst, 1, 0) >> 24, (w00 * 255 + w10 * 255) >> 16);
  ReleaseBaseImage(&src);
  ReleaseBaseImage(&dst);
}

// Heights 3 and 4 both appear, since an odd height leaves a middle row that must still be reversed
// in place. In the mirror of the 4 x 2 picture, (0, 1) takes (3, 1). An image with no pixels is
// refused.
TEST(BaseImage, MirrorAndRotate) {
  for (int h : {3, 4}) {
    BASEIMAGE img = Numbered(3, h);
    ASSERT_EQ(RotateBaseImage180(&img), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(At(img, x, y), 0xFF000000u | uint32_t(h - 1 - y) << 8 | uint32_t(2 - x))
            << "height " << h << " at " << x << "," << y;
    ReleaseBaseImage(&img);
  }
  BASEIMAGE img = Numbered(4, 2);
  ASSERT_EQ(ReverseBaseImageH(&img), 0);
  EXPECT_EQ(At(img, 0, 1), 0xFF000103u);
  EXPECT_EQ(At(img, 3, 1), 0xFF000100u);
  ReleaseBaseImage(&img);
  BASEIMAGE empty = {};
  SetARGB8ColorFormat(&empty.format);
  EXPECT_EQ(ReverseBaseImageH(&empty), -1);
}

// Arguments: format, destination and its pitch, source and its pitch, four zero offsets, then
// source width and height. The 2 x 2 reds are 31, 1, 0, 0, so the average is (31 + 1) >> 2 = 8,
// and the blues give the same. A 1-high source averages pairs, (31 + 1) >> 1 = 16. An odd width of
// 3 is refused, as is the 3-byte RGB8 format.
TEST(BaseImage, Halve) {
  const uint16_t src[2][2] = {{0xF800, 0x0800}, {0x001F, 0x0001}};   // R5G6B5
  uint16_t dst = 0;
  COLORFORMAT f = Format16(0xF800, 0x07E0, 0x001F);
  ASSERT_EQ(HalveBaseImage(&f, &dst, 2, src, 4, 0, 0, 0, 0, 2, 2), 0);
  EXPECT_EQ(dst >> 11, (31 + 1) >> 2);
  EXPECT_EQ(dst & 31, (31 + 1) >> 2);
  // A 1-pixel-high source averages pairs.
  ASSERT_EQ(HalveBaseImage(&f, &dst, 2, src, 4, 0, 0, 0, 0, 2, 1), 0);
  EXPECT_EQ(dst >> 11, 16);
  EXPECT_EQ(HalveBaseImage(&f, &dst, 2, src, 4, 0, 0, 0, 0, 3, 2), -1);
  COLORFORMAT rgb;
  SetRGB8ColorFormat(&rgb);
  EXPECT_EQ(HalveBaseImage(&rgb, &dst, 2, src, 4, 0, 0, 0, 0, 2, 2), -1);
}

// Results seen here: 1 when every alpha is 255, 2 when alphas are only 0 or 255, 3 once an
// in-between value (0x80) appears, 0 for a format without alpha and -1 for a compressed image.
// compression is set back to 0 before release.
TEST(BaseImage, CheckAlpha) {
  BASEIMAGE img;
  ASSERT_EQ(CreateARGB8BaseImage(2, 1, &img), 0);
  uint32_t* p = static_cast<uint32_t*>(img.pixels);
  p[0] = 0xFF000000;
  p[1] = 0xFF123456;
  EXPECT_EQ(CheckBaseImageAlpha(&img), 1);
  p[1] = 0x00123456;
  EXPECT_EQ(CheckBaseImageAlpha(&img), 2);
  p[0] = 0x80000000;
  EXPECT_EQ(CheckBaseImageAlpha(&img), 3);
  SetXRGB8ColorFormat(&img.format);
  EXPECT_EQ(CheckBaseImageAlpha(&img), 0);
  img.format.compression = 1;
  EXPECT_EQ(CheckBaseImageAlpha(&img), -1);
  img.format.compression = 0;
  ReleaseBaseImage(&img);
}

// A 6 x 6 DXT5 picture is one whole block; its alpha uses the 8-value ramp.
TEST(BaseImage, DecodeDxt5AlphaRamp) {
  // Alpha endpoints 200 > 10 select the 8-value ramp. Alpha index 2 gives (6 * 200 + 10) / 7 =
  // 172, and index 7 gives (200 + 6 * 10) / 7 = 37; the 3-bit indices are packed from the low bit
  // of byte 2. Decoding leaves an uncompressed 6 x 6 image with pitch 6 * 4 = 24.
  BASEIMAGE img = {};
  MakeColorFormat(&img.format, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, 0, 0, 0);
  img.format.compression = 5;
  img.width = img.height = 6;
  uint8_t* block = static_cast<uint8_t*>(QV_ALLOC_ZERO(16));
  block[0] = 200;   // a0 > a1: 8 values
  block[1] = 10;
  // pixel 0 index 2, pixel 1 index 7
  block[2] = uint8_t(2 | (7 << 3));
  block[8] = 0xFF;  // colour 0 = white, colour 1 = black, indices 0
  block[9] = 0xFF;
  img.pixels = block;
  ASSERT_EQ(DecodeBaseImageDxt(&img), 0);
  EXPECT_EQ(img.format.compression, 0);
  EXPECT_EQ(img.pitch, 24);
  EXPECT_EQ(At(img, 0, 0), uint32_t((6 * 200 + 1 * 10) / 7) << 24 | 0xFFFFFF);
  EXPECT_EQ(At(img, 1, 0) >> 24, uint32_t((1 * 200 + 6 * 10) / 7));
  EXPECT_EQ(At(img, 5, 5), 0u);   // outside the whole blocks
  ReleaseBaseImage(&img);
}

// 0x8410 is red 16, green 32 and blue 16, widened to 131, 129 and 131. Because colour 1 (0) is
// below colour 0, four colours are used, and byte 0xE4 gives pixels 0-3 the indices 0-3. Index 2
// is two thirds of colour 0 per channel (for example 2 * 131 / 3 = 87), and index 3 is one third.
TEST(BaseImage, DecodeDxt1FourColourMode) {
  BASEIMAGE img = {};
  img.format.compression = 1;
  img.width = img.height = 4;
  uint8_t* block = static_cast<uint8_t*>(QV_ALLOC_ZERO(8));
  const uint16_t c0 = 0x8410;   // colour 1 = 0 < colour 0: four colours
  block[0] = uint8_t(c0);
  block[1] = uint8_t(c0 >> 8);
  block[4] = 0xE4;   // pixels 0..3: indices 0, 1, 2, 3
  img.pixels = block;
  ASSERT_EQ(DecodeBaseImageDxt(&img), 0);
  const uint32_t r = 16 * 255 / 31, g = 32 * 255 / 63;
  EXPECT_EQ(At(img, 0, 0), 0xFF000000u | r << 16 | g << 8 | r);
  EXPECT_EQ(At(img, 1, 0), 0xFF000000u);
  EXPECT_EQ(At(img, 2, 0), 0xFF000000u | (2 * r / 3) << 16 | (2 * g / 3) << 8 | (2 * r / 3));
  EXPECT_EQ(At(img, 3, 0), 0xFF000000u | (r / 3) << 16 | (g / 3) << 8 | (r / 3));
  ReleaseBaseImage(&img);
}

// Explicit 4-bit alpha: the low nibble 7 gives pixel 0 alpha 7 * 17 = 119, and the high nibble 0
// gives pixel 1 alpha 0. The stored red, 7 in 5 bits, widens to 57 and is divided back out of the
// alpha: 57 * 255 / 119 = 122. With alpha 0 there is nothing to divide by, so 57 stays.
TEST(BaseImage, DecodeDxt2UndoesPremultipliedAlpha) {
  BASEIMAGE img = {};
  img.format.compression = 2;
  img.width = img.height = 4;
  uint8_t* block = static_cast<uint8_t*>(QV_ALLOC_ZERO(16));
  block[0] = 0x07;  // pixel 0 alpha 7 * 17 = 119, pixel 1 alpha 0
  const uint16_t c0 = 0x3800;   // red 7 -> 57
  block[8] = uint8_t(c0);
  block[9] = uint8_t(c0 >> 8);
  img.pixels = block;
  ASSERT_EQ(DecodeBaseImageDxt(&img), 0);
  EXPECT_EQ(At(img, 0, 0), 119u << 24 | ((57u * 255 / 119) & 0xFF) << 16);
  EXPECT_EQ(At(img, 1, 0), 57u << 16);   // alpha 0 keeps the stored colour
  ReleaseBaseImage(&img);
}

}  // namespace
