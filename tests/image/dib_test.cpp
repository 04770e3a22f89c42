/*
 * Tests converting between a Windows-style BitmapInfo with a pixel pointer and a BASEIMAGE, in
 * both directions, and building DibSection objects from BMP bytes. As the asserts show, a
 * conversion returns 0 when the result points at the caller's pixels, 1 when it made its own copy,
 * and -1 when it refuses. A result of 1 from BaseImageToBitmapInfo hands back a buffer that the
 * test frees with QV_FREE. Info builds the zeroed 40-byte headers that the cases start from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/image/baseimage.h"
#include "test_util.h"

namespace {

// The memset clears the colour table as well, so unset palette entries and masks are 0. A negative
// h makes the image top-down.
BitmapInfo Info(int w, int h, int bits, uint32_t compression) {
  BitmapInfo bi;
  std::memset(&bi, 0, sizeof(bi));
  bi.header.size = 40;
  bi.header.width = w;
  bi.header.height = h;
  bi.header.planes = 1;
  bi.header.bitCount = uint16_t(bits);
  bi.header.compression = compression;
  return bi;
}

TEST(Dib, BitmapInfoToBaseImage) {
  // Top-down 16-bit BI_RGB is described directly (X1R5G5B5) and referenced.
  const uint16_t px16[2] = {0x7C00, 0x001F};
  // In this 5-5-5 layout, 0x7C00 is full red and 0x001F is full blue. The unused top bit shows up
  // as the spare mask 0x8000.
  BitmapInfo bi = Info(2, -1, 16, BI_RGB_);
  BASEIMAGE img;
  EXPECT_EQ(BitmapInfoToBaseImage(&bi, px16, &img, 0), 0);
  EXPECT_EQ(img.pixels, px16);
  EXPECT_EQ(img.format.redMask, 0x7C00u);
  EXPECT_EQ(img.format.spareMask, 0x8000u);
  // Copied on request.
  EXPECT_EQ(BitmapInfoToBaseImage(&bi, px16, &img, 1), 1);
  EXPECT_NE(img.pixels, px16);
  ReleaseBaseImage(&img);
  // 32-bit BI_RGB top-down: refused.
  BitmapInfo bi32 = Info(1, -1, 32, BI_RGB_);
  uint32_t one = 0;
  // Top-down 32-bit BI_RGB must be refused.
  EXPECT_EQ(BitmapInfoToBaseImage(&bi32, &one, &img, 0), -1);
  // Bottom-up 8-bit: converted to top-down R8G8B8.
  BitmapInfo bi8 = Info(2, 2, 8, BI_RGB_);
  bi8.colors[1] = 0x00112233;
  bi8.colors[2] = 0x00445566;
  // Each two-pixel row is padded to four bytes. Index 2 (0x00445566) supplies the top row and
  // index 1 (0x00112233) the row at offset pitch.
  const uint8_t px8[8] = {1, 1, 0, 0, 2, 2, 0, 0};   // bottom row first
  EXPECT_EQ(BitmapInfoToBaseImage(&bi8, px8, &img, 0), 1);
  ASSERT_EQ(img.format.pixelBytes, 3);
  const uint8_t* p = static_cast<uint8_t*>(img.pixels);
  EXPECT_EQ(p[0], 0x66);   // top row: index 2, blue first
  EXPECT_EQ(p[2], 0x44);
  EXPECT_EQ(p[img.pitch], 0x33);
  ReleaseBaseImage(&img);
}

TEST(Dib, BaseImageToBitmapInfo) {
  BASEIMAGE rgb;
  COLORFORMAT f;
  SetRGB8ColorFormat(&f);
  ASSERT_EQ(CreateBaseImage(4, 2, &f, &rgb), 0);
  BitmapInfo bi;
  void* bits = nullptr;
  // An R8G8B8 image is described directly: bits points at its pixels, and the height is negated
  // (−2) to mark top-down rows.
  EXPECT_EQ(BaseImageToBitmapInfo(&rgb, &bi, &bits, 0, 0), 0);
  EXPECT_EQ(bits, rgb.pixels);
  EXPECT_EQ(bi.header.height, -2);
  EXPECT_EQ(bi.header.bitCount, 24);
  // With the copy flag set, the result is 1 and bits is a separate buffer that the caller frees.
  EXPECT_EQ(BaseImageToBitmapInfo(&rgb, &bi, &bits, 1, 0), 1);
  EXPECT_NE(bits, rgb.pixels);
  QV_FREE(bits);
  ReleaseBaseImage(&rgb);

  BASEIMAGE argb;
  ASSERT_EQ(CreateARGB8BaseImage(3, 1, &argb), 0);
  static_cast<uint32_t*>(argb.pixels)[2] = 0x80102030;
  // The ARGB8 image is converted to 24 bits, so the result is 1. Pixel 2 starts at byte 6, and
  // 0x80102030 lands as blue 0x30 at byte 6 and red 0x10 at byte 8, with the alpha byte dropped.
  EXPECT_EQ(BaseImageToBitmapInfo(&argb, &bi, &bits, 0, 0), 1);
  const uint8_t* p = static_cast<uint8_t*>(bits);
  EXPECT_EQ(p[6], 0x30);
  EXPECT_EQ(p[8], 0x10);
  QV_FREE(bits);
  ReleaseBaseImage(&argb);
}

TEST(Dib, CreateDIBGraphFromMemory) {
  auto bytes = ReadFileBytes(DataPath("im_bmp8.bmp"));
  DibSection* dib = CreateDIBGraph(bytes.data(), int(bytes.size()), 0, nullptr);
  ASSERT_NE(dib, nullptr);
  // Without a target format, the 8-bit palette rows are kept as they are. The rows are top-down
  // (height −7), and the pitch is padded to 16.
  EXPECT_EQ(dib->info.header.bitCount, 8);   // palette rows kept
  EXPECT_EQ(dib->info.header.height, -7);
  EXPECT_EQ(dib->pitch, 16);
  DeleteDIBGraph(dib);
  // A 16-bit target gets bit fields with its masks; reverse mirrors the rows.
  COLORFORMAT target = Format16(0xF800, 0x07E0, 0x001F);
  DibSection* a = CreateDIBGraph(bytes.data(), int(bytes.size()), 0, &target);
  DibSection* b = CreateDIBGraph(bytes.data(), int(bytes.size()), 1, &target);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->info.header.compression, uint32_t(BI_BITFIELDS_));
  EXPECT_EQ(a->info.colors[0], 0xF800u);
  const uint16_t* ra = static_cast<uint16_t*>(a->bits);
  const uint16_t* rb = static_cast<uint16_t*>(b->bits);
  // Between the plain and the reversed section, the first and last pixels of the top row (indices
  // 0 and 12) swap places.
  EXPECT_EQ(ra[0], rb[12]);
  EXPECT_EQ(ra[12], rb[0]);
  DeleteDIBGraph(a);
  DeleteDIBGraph(b);
  // A path that cannot be opened gives a null section.
  EXPECT_EQ(CreateDIBGraph("/nonexistent/x.bmp", 0, nullptr), nullptr);
}

}  // namespace
