/*
 * Tests the image loader by passing file bytes through Load and checking the BASEIMAGE that comes
 * back: its size, pixel format, pitch, palette and pixels. A manifest in the test data lists
 * fixtures, each with a reference RGBA decode and a rule for comparing against it. Other tests
 * build BMP and TGA files byte by byte with BuildBmp, CoreHeader, InfoHeader and TgaHeader, to
 * reach header variants and refusal paths that no fixture covers. Every accepted load is paired
 * with ReleaseBaseImage. The last test counts allocations around truncated files to check that a
 * refused load leaves nothing allocated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "engine/file/stream.h"
#include "engine/image/baseimage.h"
#include "test_util.h"
#include "tests/support/scratch.h"

namespace {

// One parsed manifest line: the fixture file, its expected width and height, a comparison rule,
// whether the alpha byte is compared, and the file holding the reference RGBA bytes.
struct Fixture {
  std::string file;
  int width, height;
  // "tol<n>" allows a difference of n per channel, "widen<r><g><b>" gives one digit of bit width
  // per colour channel, and any other word means an exact match with 8-bit channels.
  std::string compare;
  // Zero makes the comparison skip every fourth byte (alpha).
  int alpha;
  std::string expected;
};

// Reads manifest.txt one line at a time. A line that does not yield all six whitespace-separated
// fields is skipped without notice, and a manifest that cannot be opened gives an empty list.
std::vector<Fixture> Manifest() {
  std::vector<Fixture> out;
  std::ifstream in(DataPath("manifest.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    Fixture f;
    if (ls >> f.file >> f.width >> f.height >> f.compare >> f.alpha >> f.expected) out.push_back(f);
  }
  return out;
}

// Returns the loader's status: the tests expect 0 on success and -1 on refusal. A nonzero reverse
// mirrors the image horizontally, as ReverseMirrorsTheLoadedImage checks.
int Load(const std::vector<uint8_t>& bytes, BASEIMAGE* out, int reverse = 0) {
  return LoadBaseImageMem(bytes.data(), int(bytes.size()), out, reverse);
}

// Every fixture decodes to the pixels of the reference decode beside it.
TEST(Decoders, FixturesMatchReferenceDecodes) {
  const auto fixtures = Manifest();
  // An empty list would make the loop below pass with nothing checked, so it counts as a failure.
  ASSERT_FALSE(fixtures.empty());
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.file);
    BASEIMAGE img;
    auto bytes = ReadFileBytes(DataPath(f.file));
    ASSERT_EQ(Load(bytes, &img), 0);
    ASSERT_EQ(img.width, f.width);
    ASSERT_EQ(img.height, f.height);
    auto got = ToRGBA(&img);
    auto want = ReadFileBytes(DataPath(f.expected));
    // The sizes must match before want is indexed by positions in got.
    ASSERT_EQ(got.size(), want.size());
    int tolerance = 0;
    int widen[3] = {8, 8, 8};
    // For example, "tol3" gives atoi("3") = 3.
    if (f.compare.rfind("tol", 0) == 0) tolerance = std::atoi(f.compare.c_str() + 3);
    // For example, "widen565" gives widen = {5, 6, 5}, each digit character minus '0'.
    if (f.compare.rfind("widen", 0) == 0)
      for (int c = 0; c < 3; ++c) widen[c] = f.compare[5 + c] - '0';
    int mismatches = 0;
    // Stops after five mismatches so that one bad fixture does not flood the output.
    for (size_t i = 0; i < got.size() && mismatches < 5; ++i) {
      int channel = int(i % 4);
      if (channel == 3 && !f.alpha) continue;
      int expect = want[i];
      // Channels left at the default width of 8 are compared byte for byte. For example, with
      // widen[0] = 5 and a reference byte of 200, the top five bits (200 >> 3 = 25) are widened
      // again by AdaptChannelWidth, so only our own widening rule is compared.
      if (channel < 3 && widen[channel] < 8) {
        // The reference widened an n-bit value its own way: widen its top bits by ours.
        int bits = widen[channel];
        expect = int(AdaptChannelWidth(uint32_t(want[i]) >> (8 - bits), bits, 8));
      }
      if (std::abs(int(got[i]) - expect) > tolerance) {
        ADD_FAILURE() << "pixel " << i / 4 << " channel " << channel << ": got " << int(got[i])
                      << " want " << expect;
        ++mismatches;
      }
    }
    ReleaseBaseImage(&img);
  }
}

// Checks which layout the decoder picks for each source. Pitch is width times pixelBytes for the
// PNG, JPEG and TGA cases (13 × 3 = 39). The BMP cases keep their four-byte row padding (39
// becomes 40, and 13 becomes 16).
TEST(Decoders, OutputFormats) {
  struct {
    const char* file;
    int pixelBytes, alphaWidth, pitch;
  } cases[] = {
      {"im_png_pal8.png", 1, 0, 13},          // palette kept without tRNS
      {"im_png_pal8_trns.png", 4, 8, 52},     // tRNS: expanded to A8R8G8B8
      {"im_png_grey8.png", 1, 0, 13},
      {"im_png_greyalpha8.png", 2, 8, 26},    // grey + alpha keeps its alpha
      {"im_png_rgb16.png", 3, 0, 39},
      {"im_png_rgba16.png", 4, 8, 52},
      {"im_jpeg_colour.jpg", 3, 0, 39},       // 13 wide: rows not aligned
      {"im_jpeg_w12.jpg", 3, 0, 36},
      {"im_jpeg_grey.jpg", 1, 0, 13},
      {"im_bmp4.bmp", 1, 0, 16},
      {"im_bmp24.bmp", 3, 0, 40},
      {"im_bmp16_565.bmp", 3, 0, 40},         // bit fields become R8G8B8
      {"hand_bmp_rle4.bmp", 1, 0, 8},
      {"im_tga_type2.tga", 3, 0, 39},
      {"im_tga_type10.tga", 4, 8, 52},
      {"hand_bgra16.bgra", 4, 8, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    BASEIMAGE img;
    ASSERT_EQ(Load(ReadFileBytes(DataPath(c.file)), &img), 0);
    EXPECT_EQ(img.format.pixelBytes, c.pixelBytes);
    EXPECT_EQ(img.format.alphaWidth, c.alphaWidth);
    EXPECT_EQ(img.pitch, c.pitch);
    ReleaseBaseImage(&img);
  }
}

// Index 1 comes from the file's palette, with its third byte equal to 70. Index 4 lies past the
// entries the file gives and must read back as all zero.
TEST(Decoders, PngPaletteEntriesBeyondTheFileAreZero) {
  BASEIMAGE img;
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_png_pal2.png")), &img), 0);
  ASSERT_EQ(img.format.pixelBytes, 1);
  EXPECT_EQ(img.format.palette[1][2], 70);
  EXPECT_EQ(img.format.palette[1][3], 0);
  EXPECT_EQ(img.format.palette[4][0] | img.format.palette[4][1] | img.format.palette[4][2], 0);
  ReleaseBaseImage(&img);
}

// By default, a 32-bit BMP whose alpha bytes are all 0 still gets an 8-bit alpha channel. With
// SetCheckBmpAlpha(1), the same bytes load as X8R8G8B8, and the top byte is kept only as a spare
// mask.
TEST(Decoders, Bmp32AlphaRule) {
  auto bytes = ReadFileBytes(DataPath("hand_bmp32_zero_alpha.bmp"));
  BASEIMAGE img;
  ASSERT_EQ(Load(bytes, &img), 0);
  EXPECT_EQ(img.format.alphaWidth, 8);   // all alpha 0: fully transparent
  ReleaseBaseImage(&img);
  SetCheckBmpAlpha(1);
  ASSERT_EQ(Load(bytes, &img), 0);
  EXPECT_EQ(img.format.alphaWidth, 0);   // X8R8G8B8
  EXPECT_EQ(img.format.spareMask, 0xFF000000u);
  ReleaseBaseImage(&img);
  // The switch is global and outlives this test, so it is returned to its default.
  SetCheckBmpAlpha(0);
}

// A BMP assembled field by field: the info header given as its raw bytes,
// then the palette or masks, then the rows.
std::vector<uint8_t> BuildBmp(const std::vector<uint8_t>& info, const std::vector<uint8_t>& extra,
                              const std::vector<uint8_t>& rows) {
  // The 14-byte file header: "BM", the size and reserved fields left at zero, and bytes 10 to 13
  // holding the little-endian offset of the pixel data.
  std::vector<uint8_t> out = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // For example, a 12-byte core header plus a 768-byte palette gives 14 + 12 + 768 = 794.
  const uint32_t offset = uint32_t(14 + info.size() + extra.size());
  for (int i = 0; i < 4; ++i) out[10 + i] = uint8_t(offset >> (8 * i));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}
// Appends the low byte first: Le(&v, 0x1234, 2) pushes 0x34 and then 0x12.
void Le(std::vector<uint8_t>* v, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) v->push_back(uint8_t(value >> (8 * i)));
}
// A 12-byte OS/2 core header: size 12, then 16-bit width, height, planes (1) and bit count.
std::vector<uint8_t> CoreHeader(int w, int h, int bits) {
  std::vector<uint8_t> v;
  Le(&v, 12, 4);
  Le(&v, uint32_t(w), 2);
  Le(&v, uint32_t(h), 2);
  Le(&v, 1, 2);
  Le(&v, uint32_t(bits), 2);
  return v;
}
// A header of `size` bytes (40, 108 or 124) with the masks inside it when it has room.
std::vector<uint8_t> InfoHeader(uint32_t size, int w, int h, int bits, uint32_t compression,
                                const uint32_t masks[4]) {
  std::vector<uint8_t> v;
  Le(&v, size, 4);
  Le(&v, uint32_t(w), 4);
  Le(&v, uint32_t(h), 4);
  Le(&v, 1, 2);
  Le(&v, uint32_t(bits), 2);
  Le(&v, compression, 4);
  // Pads to 40 bytes, leaving image size, resolution and colour-count fields at zero.
  v.resize(40, 0);
  // The masks occupy bytes 40 to 55 only in the larger headers. With size 40, the caller must pass
  // them as extra instead.
  if (size > 40)
    for (int i = 0; i < 4; ++i) Le(&v, masks[i], 4);
  v.resize(size, 0);
  return v;
}

TEST(Decoders, Os2CoreHeaderBitmapsAndAlphaMasksAreRead) {
  const uint32_t argbMasks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  const uint32_t rgbaMasks[4] = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF};
  std::vector<uint8_t> rgbaMaskBytes;
  for (uint32_t m : rgbaMasks) Le(&rgbaMaskBytes, m, 4);
  // Two pixels of a 32-bit row, bottom-up one row: (10,20,30,a=128) and (40,50,60,a=0).
  const std::vector<uint8_t> argbRow = {30, 20, 10, 128, 60, 50, 40, 0};
  // The same two pixels laid out for masks that put alpha in the low byte: the bytes 128, 30, 20,
  // 10 form 0x0A141E80, so red is 0x0A = 10 under 0xFF000000. In argbRow, the bytes 30, 20, 10,
  // 128 form 0x800A141E, with red under 0x00FF0000.
  const std::vector<uint8_t> rgbaRow = {128, 30, 20, 10, 0, 60, 50, 40};
  const std::vector<uint8_t> twoPixels = {10, 20, 30, 128, 40, 50, 60, 0};
  const struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgba;   // expected, rows top-down
  } cases[] = {
      // Core header, 8 bits: palette entries of three bytes (blue, green, red).
      {"os2 8-bit", BuildBmp(CoreHeader(2, 2, 8), [] {
         // Rows are padded to four bytes and stored bottom-up. The bottom row {1, 2} and the top
         // row {2, 1} give top-down RGB (9,8,7), (3,2,1), then (3,2,1), (9,8,7), because the bytes
         // 1, 2, 3 of index 1 are read as blue, green, red. The 24-bit case works the same way:
         // its top row {4,5,6} reads as (6,5,4).
         std::vector<uint8_t> pal(256 * 3, 0);
         pal[3] = 1, pal[4] = 2, pal[5] = 3;   // index 1
         pal[6] = 7, pal[7] = 8, pal[8] = 9;   // index 2
         return pal;
       }(), {1, 2, 0, 0, 2, 1, 0, 0}),
       {9, 8, 7, 255, 3, 2, 1, 255, 3, 2, 1, 255, 9, 8, 7, 255}},
      {"os2 24-bit", BuildBmp(CoreHeader(1, 2, 24), {}, {1, 2, 3, 0, 4, 5, 6, 0}),
       {6, 5, 4, 255, 3, 2, 1, 255}},
      {"v5 bit fields with alpha", BuildBmp(InfoHeader(124, 2, 1, 32, 3, argbMasks), {}, argbRow), twoPixels},
      {"v4 bit fields with alpha", BuildBmp(InfoHeader(108, 2, 1, 32, 3, rgbaMasks), {}, rgbaRow), twoPixels},
      {"alpha bit fields after a 40-byte header", BuildBmp(InfoHeader(40, 2, 1, 32, 6, rgbaMasks), rgbaMaskBytes, rgbaRow),
       twoPixels},
  };
  for (const Case& c : cases) {
    BASEIMAGE img;
    ASSERT_EQ(Load(c.file, &img), 0) << c.name;
    EXPECT_EQ(ToRGBA(&img), c.rgba) << c.name;
    ReleaseBaseImage(&img);
  }
}

// Two files of the same picture, one with rows stored top first and one bottom-up, must produce
// identical RGBA.
TEST(Decoders, BottomUpAndTopDownBmpAgree) {
  BASEIMAGE a, b;
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_bmp24_topdown.bmp")), &a), 0);
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_bmp24_bottomup.bmp")), &b), 0);
  EXPECT_EQ(ToRGBA(&a), ToRGBA(&b));
  ReleaseBaseImage(&a);
  ReleaseBaseImage(&b);
}

// The same picture with and without a TGA footer must decode identically.
TEST(Decoders, TgaWithAndWithoutFooterAgree) {
  BASEIMAGE a, b;
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_tga_rle_footer.tga")), &a), 0);
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_tga_rle_nofooter.tga")), &b), 0);
  EXPECT_EQ(ToRGBA(&a), ToRGBA(&b));
  ReleaseBaseImage(&a);
  ReleaseBaseImage(&b);
}

// The standard 18-byte TGA header: byte 2 is the image type, bytes 8 to 9 the x origin, bytes 12
// to 15 the width and height (little-endian), and byte 16 the pixel depth. The id length and
// colour map fields stay zero unless the caller sets them.
std::vector<uint8_t> TgaHeader(int type, int xOrigin, int width, int height, int depth) {
  std::vector<uint8_t> h(18, 0);
  h[2] = uint8_t(type);
  h[8] = uint8_t(xOrigin);
  h[9] = uint8_t(xOrigin >> 8);
  h[12] = uint8_t(width);
  h[13] = uint8_t(width >> 8);
  h[14] = uint8_t(height);
  h[15] = uint8_t(height >> 8);
  h[16] = uint8_t(depth);
  return h;
}

// Each case appends pixelBytes bytes of 0x40 to a header. "plain" gets exactly 2 × 2 × 3 = 12
// bytes, and "truncated" gets one byte fewer. The cases show that a nonzero x origin, a width
// above 8192, depth 8 with type 2, and type 3 are all refused.
TEST(Decoders, TgaRefusals) {
  struct {
    const char* what;
    std::vector<uint8_t> header;
    size_t pixelBytes;
    int expected;
  } cases[] = {
      {"plain", TgaHeader(2, 0, 2, 2, 24), 12, 0},
      {"x origin", TgaHeader(2, 1, 2, 2, 24), 12, -1},
      {"width 8193", TgaHeader(2, 0, 8193, 1, 24), 8193 * 3, -1},
      {"width 8192", TgaHeader(2, 0, 8192, 1, 24), 8192 * 3, 0},
      {"depth 8", TgaHeader(2, 0, 2, 2, 8), 4, -1},
      {"truncated", TgaHeader(2, 0, 2, 2, 24), 11, -1},
      {"type 3", TgaHeader(3, 0, 2, 2, 24), 12, -1},
  };
  for (const auto& c : cases) {
    auto bytes = c.header;
    bytes.resize(bytes.size() + c.pixelBytes, 0x40);
    BASEIMAGE img;
    EXPECT_EQ(Load(bytes, &img), c.expected) << c.what;
    // Only an image the loader accepted is released.
    if (c.expected == 0) ReleaseBaseImage(&img);
  }
}

TEST(Decoders, TgaColourMapBeyond256Entries) {
  // First entry 250, 10 entries: only 6 fit; index 255 gets the sixth.
  auto bytes = TgaHeader(1, 0, 2, 1, 8);
  bytes[1] = 1;
  bytes[3] = 250;
  bytes[5] = 10;
  bytes[7] = 24;
  // Entry i holds the bytes i, 2i, 3i. Index 255 is entry 255 − 250 = 5 and reads back as 5, 10,
  // 15. Entries 6 to 9 would land past index 255. Index 0 is never set by the map and reads as
  // zero.
  for (int i = 0; i < 10; ++i) {
    bytes.push_back(uint8_t(i));
    bytes.push_back(uint8_t(i * 2));
    bytes.push_back(uint8_t(i * 3));
  }
  bytes.push_back(255);
  bytes.push_back(0);
  BASEIMAGE img;
  ASSERT_EQ(Load(bytes, &img), 0);
  const uint8_t* p = static_cast<uint8_t*>(img.pixels);
  EXPECT_EQ(p[0], 5);
  EXPECT_EQ(p[1], 10);
  EXPECT_EQ(p[2], 15);
  EXPECT_EQ(p[3] | p[4] | p[5], 0);
  ReleaseBaseImage(&img);
}

TEST(Decoders, BmpLookalikesAreHandedOn) {
  // "BM" with a truncated header: refused by the BMP decoder, taken by TGA
  // (whose id length and map type bytes happen to read "BM").
  auto tga = TgaHeader(2, 0, 1, 1, 24);
  tga[0] = 'B';
  tga[1] = 'M';
  // The id field is 'B' = 66 bytes long, so the single 24-bit pixel starts at byte 18 + 66.
  tga.resize(18 + 'B', 0);
  // That pixel's third stored byte, 3, must appear at offset 2 of the loaded pixels.
  tga.insert(tga.end(), {1, 2, 3});
  BASEIMAGE img;
  ASSERT_EQ(Load(tga, &img), 0);
  EXPECT_EQ(img.format.pixelBytes, 3);
  EXPECT_EQ(static_cast<uint8_t*>(img.pixels)[2], 3);
  ReleaseBaseImage(&img);
  const std::vector<uint8_t> bm = {'B', 'M', 1, 2, 3, 4, 5, 6};
  // Eight bytes beginning with "BM" are taken by no decoder, so the result is -1.
  EXPECT_EQ(Load(bm, &img), -1);
}

// Calls DecodeDds directly on a memory stream rather than going through Load, so img is
// zero-initialised first.
TEST(Decoders, DdsDxt1OfOneBlock) {
  auto bytes = ReadFileBytes(DataPath("hand_dds_dxt1_3colour.dds"));
  MemStream* ms = CreateMemStream(bytes.data(), int32_t(bytes.size()));
  StreamData s = {*GetMemStreamOps(), ms};
  BASEIMAGE img = {};
  ASSERT_EQ(DecodeDds(&s, &img), 0);
  // The stream is closed before anything is checked, so the decoded image must not depend on it
  // afterwards.
  s.ops.Close(s.data);
  EXPECT_EQ(img.format.compression, 1);
  EXPECT_EQ(img.format.colorBits, 4);
  // A compressed image reports pitch 0, and one 4×4 DXT1 block takes 8 bytes, i.e. 4 bits per
  // pixel.
  EXPECT_EQ(img.pitch, 0);
  EXPECT_EQ(GetBaseImageDataSize(&img), 8);
  ReleaseBaseImage(&img);
}

TEST(Decoders, DdsMipChainIsKept) {
  BASEIMAGE img;
  ASSERT_EQ(Load(ReadFileBytes(DataPath("hand_dds_mips.dds")), &img), 0);
  EXPECT_EQ(img.mipCount, 3);
  EXPECT_EQ(img.pitch, 16);
  // The file holds 32 + 8 + 2 bytes; the data size counts levels as at least 8.
  EXPECT_EQ(GetBaseImageDataSize(&img), 32 + 8 + 8);
  // The levels sit back to back: the second at offset 32 and the third at 40. Byte 42 lies past
  // the two bytes the file holds for that level and reads as zero.
  const uint8_t* p = static_cast<uint8_t*>(img.pixels);
  EXPECT_EQ(p[32], 0x11);
  EXPECT_EQ(p[40], 0x22);
  EXPECT_EQ(p[42], 0);
  ReleaseBaseImage(&img);
}

// With reverse set to 1, pixel (x, y) of a must equal pixel (3 − x, y) of b in this 4×4 image. The
// mirrored image comes back already decoded from DXT3.
TEST(Decoders, ReverseMirrorsTheLoadedImage) {
  auto bytes = ReadFileBytes(DataPath("hand_dds_dxt3.dds"));
  BASEIMAGE a, b;
  ASSERT_EQ(Load(bytes, &a, 0), 0);
  ASSERT_EQ(Load(bytes, &b, 1), 0);
  EXPECT_EQ(b.format.compression, 0);   // decoded before mirroring
  auto pa = ToRGBA(&a), pb = ToRGBA(&b);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(std::memcmp(&pa[(y * 4 + x) * 4], &pb[(y * 4 + 3 - x) * 4], 4), 0);
  ReleaseBaseImage(&a);
  ReleaseBaseImage(&b);
}

TEST(Decoders, BgraRefusals) {
  // The header is "BGRA", four bytes of 8, then width 2 and height 1 as little-endian 32-bit
  // values, followed by 2 × 1 × 4 = 8 data bytes.
  std::vector<uint8_t> d = {'B', 'G', 'R', 'A', 8, 8, 8, 8, 2, 0, 0, 0, 1, 0, 0, 0};
  d.resize(d.size() + 8, 1);
  BASEIMAGE img;
  ASSERT_EQ(Load(d, &img), 0);
  ReleaseBaseImage(&img);
  auto shortData = d;
  shortData.pop_back();
  EXPECT_EQ(Load(shortData, &img), -1);
  auto otherTag = d;
  // Changing byte 4 from 8 to 9 must be refused.
  otherTag[4] = 9;
  EXPECT_EQ(Load(otherTag, &img), -1);
  auto huge = d;
  // The width becomes far larger than eight data bytes can hold, so this load must also be
  // refused.
  huge[11] = 0x7F;   // width 0x7F000002 with 8 bytes of data
  EXPECT_EQ(Load(huge, &img), -1);
}

TEST(Decoders, LoadFromPathAndAlphaPicture) {
  qvtest::ScratchFolder scratch("image_test");
  ASSERT_TRUE(scratch.ok());
  const std::string dir = scratch.str();
  const std::string main = std::string(dir) + "/pic.v1.bgra";
  const std::string alpha = std::string(dir) + "/pic.v1_a.bgra";
  auto bytes = ReadFileBytes(DataPath("hand_bgra8.bgra"));
  std::ofstream(main, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  BASEIMAGE img, a;
  ASSERT_EQ(LoadBaseImage(main.c_str(), &img, 0), 0);
  ReleaseBaseImage(&img);
  // Without a companion alpha file, the main picture still loads but the result is 1, so only img
  // is released.
  EXPECT_EQ(LoadBaseImageWithAlpha(main.c_str(), nullptr, 0, 0, nullptr, 0, 0, &img, &a, 0), 1);
  ReleaseBaseImage(&img);
  // The companion name inserts "_a" before the final extension. The dot inside "pic.v1" checks
  // that only the last dot counts.
  std::ofstream(alpha, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  EXPECT_EQ(LoadBaseImageWithAlpha(main.c_str(), nullptr, 0, 0, nullptr, 0, 0, &img, &a, 0), 0);
  EXPECT_EQ(a.width, 3);
  ReleaseBaseImage(&img);
  ReleaseBaseImage(&a);
  // From memory, with the alpha picture from memory too; other modes: none.
  EXPECT_EQ(LoadBaseImageWithAlpha(nullptr, bytes.data(), int(bytes.size()), 1, bytes.data(),
                                   int(bytes.size()), 1, &img, &a, 0), 0);
  ReleaseBaseImage(&img);
  ReleaseBaseImage(&a);
  // Alpha mode 2 with no alpha data loads only the main picture and returns 1.
  EXPECT_EQ(LoadBaseImageWithAlpha(nullptr, bytes.data(), int(bytes.size()), 1, nullptr, 0, 2,
                                   &img, &a, 0), 1);
  ReleaseBaseImage(&img);
  // A missing file gives -1 and leaves nothing to release.
  EXPECT_EQ(LoadBaseImage((std::string(dir) + "/missing.png").c_str(), &img, 0), -1);
}

// Cut and damaged copies of every fixture: no crash, no leak, and a refused
// file leaves nothing allocated.
TEST(Decoders, TruncatedAndDamagedFilesAreRefusedCleanly) {
  for (const auto& f : Manifest()) {
    auto bytes = ReadFileBytes(DataPath(f.file));
    // The step 1 + cut / 8 cuts every byte near the start and then about every eighth part: 1, 2,
    // …, 8, 9, 11, …, 100, 113.
    for (size_t cut = 1; cut < bytes.size(); cut += 1 + cut / 8) {
      std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
      // An accepted cut file is converted and released, so in either outcome the count must return
      // to its value from before the load.
      const int before = GetAllocCount();
      BASEIMAGE img;
      if (Load(part, &img) == 0) {
        ToRGBA(&img);
        ReleaseBaseImage(&img);
      }
      EXPECT_EQ(GetAllocCount(), before) << f.file << " cut at " << cut;
    }
    // Every third byte is flipped with 0xA5, one byte at a time. Here only the absence of a crash
    // is checked, not the allocation count.
    for (size_t at = 0; at < bytes.size(); at += 3) {
      auto damaged = bytes;
      damaged[at] ^= 0xA5;
      BASEIMAGE img;
      if (Load(damaged, &img) == 0) {
        ToRGBA(&img);
        ReleaseBaseImage(&img);
      }
    }
  }
}

}  // namespace
