// Texture cells: the cut of images into textures, the draw cells of
// derived handles and the clipping of textured quads.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/graphhandle.h"
#include "engine/graphics/texcells.h"

namespace {

// Passes 0 as the user's maximum, so the device maximum applies; a count of zero or less becomes
// an empty vector.
std::vector<int> Divide(int size, int max, int pow2 = 1) {
  int out[TEXCELL_MAX_AXIS];
  int n = DivideTextureSize(size, out, 0, max, pow2);
  return std::vector<int>(out, out + (n > 0 ? n : 0));
}

}  // namespace

// Each case traces one cut. For example, 700 at 512 gives 512, then 128, then a 64 that covers the
// last 60 pixels. 600 at 512 gives 512, 64, 16 and 8.
TEST(TexCells, DivideTextureSizeCutsGreedilyIntoPowersOfTwo) {
  struct Case { int size, max; std::vector<int> cells; };
  const Case cases[] = {
      {640, 512, {512, 128}},
      {700, 512, {512, 128, 64}},
      {1000, 512, {512, 512}},
      {600, 512, {512, 64, 16, 8}},
      {640, 2048, {1024}},
      {480, 2048, {512}},
      {512, 512, {512}},
      {1, 2048, {1}},
      {64, 64, {64}},
      {65, 64, {64, 1}},
      {100, 0, {128}},           // a device reporting 0 counts as 256
      {300, 0, {256, 32, 8, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(Divide(c.size, c.max), c.cells) << c.size << "/" << c.max;
  // The user's maximum replaces the device's; no power of two: one exact cell.
  int out[TEXCELL_MAX_AXIS];
  // A user maximum of 256 replaces the device's 2048, so 640 needs three cells that sum to exactly
  // 640.
  ASSERT_EQ(DivideTextureSize(640, out, 256, 2048, 1), 3);
  EXPECT_EQ(out[0] + out[1] + out[2], 640);
  // With the power-of-two rule off, 300 is one exact cell; a size of 0 gives no cells.
  EXPECT_EQ(Divide(300, 512, 0), std::vector<int>{300});
  EXPECT_EQ(Divide(0, 512), std::vector<int>{});
}

// For every size up to four times the maximum, each cell is a power of two (c & (c - 1) is 0) no
// larger than the maximum. Every cell but the last ends inside the image, and the cells together
// cover the size.
TEST(TexCells, EveryCutCoversTheSizeWithoutGaps) {
  for (int max : {16, 64, 256}) {
    for (int size = 1; size <= 4 * max; ++size) {
      std::vector<int> cells = Divide(size, max);
      int sum = 0;
      for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_LE(cells[i], max);
        EXPECT_EQ(cells[i] & (cells[i] - 1), 0) << size;
        // only the last cell may reach past the image
        if (i + 1 < cells.size()) {
          EXPECT_LT(sum + cells[i], size) << size;
        }
        sum += cells[i];
      }
      EXPECT_GE(sum, size);
    }
  }
}

TEST(TexCells, KindFollowsTheRequestsFirstMatchingRule) {
  struct Case { int bits, alpha, alphaTest, drawable, dxt, ch, bpc, flt, kind; };
  const Case cases[] = {
      {16, 0, 0, 0, 0, 0, 0, 0, 0},  {32, 0, 0, 0, 0, 0, 0, 0, 1},
      {16, 1, 1, 0, 0, 0, 0, 0, 2},  {32, 1, 0, 0, 0, 0, 0, 0, 3},
      {16, 0, 1, 0, 0, 0, 0, 0, 4},  {32, 0, 1, 0, 0, 0, 0, 0, 5},
      {32, 1, 1, 0, 3, 0, 0, 0, 8},  {16, 0, 0, 1, 0, 0, 0, 0, 11},
      {32, 0, 0, 1, 0, 0, 0, 0, 12}, {32, 0, 1, 1, 0, 0, 0, 0, 13},
      {32, 0, 0, 1, 0, 0, 16, 0, 14}, {32, 0, 0, 1, 0, 0, 16, 1, 15},
      {32, 0, 0, 1, 0, 0, 32, 1, 16}, {16, 0, 0, 1, 0, 1, 8, 0, 17},
      {32, 0, 0, 1, 0, 1, 0, 0, 18}, {32, 0, 0, 1, 0, 1, 16, 1, 19},
      {32, 0, 0, 1, 0, 1, 32, 1, 20}, {16, 0, 0, 1, 0, 2, 8, 0, 21},
      {32, 0, 0, 1, 0, 2, 8, 0, 22}, {32, 0, 0, 1, 0, 2, 16, 1, 23},
      {32, 0, 0, 1, 0, 2, 32, 1, 24},
  };
  // Each row fills the format request and the drawable channel description (channels, bits per
  // channel, float). It then expects that row's kind from SelectTextureKind.
  for (const Case& c : cases) {
    ImageFormatRequest q{};
    q.ColorBits = c.bits;
    q.Alpha = c.alpha;
    q.AlphaTest = c.alphaTest;
    q.Drawable = c.drawable;
    q.CompressedType = c.dxt;
    DrawableChannels ch{c.ch, c.bpc, c.flt};
    EXPECT_EQ(SelectTextureKind(q, ch), c.kind) << "expected kind " << c.kind;
  }
}

TEST(TexCells, LayoutRowByRowAndSquareOnlySplit) {
  // The second limit field turns the power-of-two rule on and the fourth asks for square textures,
  // as the cases below show. At 512, 640 x 480 becomes a 512 x 512 cell used to 480 and a 128-wide
  // cell at x = 512.
  TextureLimits limits{512, 1, 0, 0};
  TextureCellLayout cells[16];
  ASSERT_EQ(LayoutTextureCells(640, 480, 0, 0, limits, cells, 16), 2);
  EXPECT_EQ(cells[0].TexWidth, 512);
  EXPECT_EQ(cells[0].TexHeight, 512);
  EXPECT_EQ(cells[0].UsedHeight, 480);
  EXPECT_EQ(cells[1].X, 512);
  EXPECT_EQ(cells[1].TexWidth, 128);
  EXPECT_EQ(cells[1].UsedWidth, 128);
  // A drawable image on a device without the power-of-two rule: exact.
  TextureLimits npot{2048, 0, 0, 0};
  ASSERT_EQ(LayoutTextureCells(640, 480, 1, 0, npot, cells, 16), 1);
  EXPECT_EQ(cells[0].TexWidth, 640);
  // 640 x 480 at 2048: one 1024 x 512 texture, or squares on a square-only device.
  ASSERT_EQ(LayoutTextureCells(640, 480, 0, 0, {2048, 1, 0, 0}, cells, 16), 1);
  EXPECT_EQ(cells[0].TexWidth, 1024);
  EXPECT_EQ(cells[0].TexHeight, 512);
  // Square-only at 2048: 1024 x 512 is not allowed, so there are two 512 x 512 cells. The second
  // is used only 128 wide and 480 high.
  ASSERT_EQ(LayoutTextureCells(640, 480, 0, 0, {2048, 1, 0, 1}, cells, 16), 2);
  EXPECT_EQ(cells[0].TexWidth, 512);
  EXPECT_EQ(cells[0].TexHeight, 512);
  EXPECT_EQ(cells[0].UsedWidth, 512);
  EXPECT_EQ(cells[1].X, 512);
  EXPECT_EQ(cells[1].UsedWidth, 128);
  EXPECT_EQ(cells[1].UsedHeight, 480);
  // Too many cells for the room given.
  EXPECT_EQ(LayoutTextureCells(640, 480, 0, 16, limits, cells, 16), -1);
}

TEST(TexCells, DrawCellsOfADerivedRectangleSpanTheCellsItCrosses) {
  TextureCellLayout cells[4];
  ASSERT_EQ(LayoutTextureCells(640, 480, 0, 0, {512, 1, 0, 0}, cells, 4), 2);
  DrawCellLayout d[4];
  // Straddles the seam at x = 512.
  ASSERT_EQ(BuildDrawCells(cells, 2, 500, 10, 20, 5, d, 4), 2);
  EXPECT_EQ(d[0].DestX, 0);
  EXPECT_EQ(d[0].SrcX, 500);
  EXPECT_EQ(d[0].Width, 12);
  EXPECT_EQ(d[1].DestX, 12);
  EXPECT_EQ(d[1].SrcX, 0);
  EXPECT_EQ(d[1].Width, 8);
  EXPECT_FLOAT_EQ(d[0].U[0], 500.0f / 512);
  EXPECT_FLOAT_EQ(d[1].U[1], 8.0f / 128);
  EXPECT_FLOAT_EQ(d[0].V[0], 10.0f / 512);
  // A rectangle inside cell 0 needs one draw cell. Room for one entry is too little for the whole
  // image, which crosses two cells, so the result is -1.
  EXPECT_EQ(BuildDrawCells(cells, 2, 0, 0, 10, 10, d, 4), 1);
  EXPECT_EQ(BuildDrawCells(cells, 2, 0, 0, 640, 480, d, 1), -1);
}

TEST(TexCells, ClippedQuadKeepsOneTexelPerPixel) {
  TexQuad q{-10.5f, 5.5f, 53.5f, 69.5f, 0, 0, 1, 1};
  float area[4] = {-0.5f, -0.5f, 31.5f, 639.5f};
  // The 64-pixel-wide quad maps the whole 64-texel texture. Clipping x from -10.5 to -0.5 cuts 10
  // pixels, so U1 is 10/64. Clipping the right from 53.5 to 31.5 cuts 22, so U2 is 1 - 22/64. Y
  // lies inside the area and is kept.
  ASSERT_EQ(ClipTexQuad(&q, area, 64, 64), 1);
  EXPECT_FLOAT_EQ(q.X1, -0.5f);
  EXPECT_FLOAT_EQ(q.U1, 10.0f / 64);
  EXPECT_FLOAT_EQ(q.X2, 31.5f);
  EXPECT_FLOAT_EQ(q.U2, 1.0f - 22.0f / 64);
  EXPECT_FLOAT_EQ(q.Y1, 5.5f);
  EXPECT_FLOAT_EQ(q.V2, 1.0f);
  TexQuad out{100.5f, 0, 164.5f, 64, 0, 0, 1, 1};
  // A quad wholly to the right of the area returns 0.
  EXPECT_EQ(ClipTexQuad(&out, area, 64, 64), 0);
}
