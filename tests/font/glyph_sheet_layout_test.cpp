// The texture glyph cache's sheet: its size from the cell, the capacity and
// the cell positions (column by column, a one-pixel margin per cell).
#include <gtest/gtest.h>

#include "engine/font/font.h"
#include "engine/font/glyph_texture.h"

namespace {

struct SheetCase {
  int cell, requested;
  int width, height, perColumn, capacity;
};

TEST(GlyphSheetLayout, SizeAndCapacityFollowTheCell) {
  const SheetCase cases[] = {
      {24, 0, 512, 512, 21, 441},      // a 16-pixel font
      {8, 0, 512, 512, 64, 2024},      // more cells than the cache has entries
      {200, 0, 1024, 512, 2, 10},      // 2 x 2 is too few: the width doubles
      {300, 0, 2048, 1024, 3, 18},     // nine cells are still too few
      {24, 5, 512, 512, 21, 5},        // a requested capacity caps it
      {24, 5000, 512, 512, 21, 441},   // ... but never raises it
  };
  for (const SheetCase& c : cases) {
    FontRecord f{};
    f.cellWidth = c.cell;
    f.requestedCapacity = c.requested;
    LayoutGlyphTexture(&f);
    EXPECT_EQ(f.textureWidth, c.width) << c.cell;
    EXPECT_EQ(f.textureHeight, c.height) << c.cell;
    EXPECT_EQ(f.cellsPerColumn, c.perColumn) << c.cell;
    EXPECT_EQ(f.capacity, c.capacity) << c.cell << " requested " << c.requested;
  }
}

TEST(GlyphSheetLayout, SlotsFillColumnByColumnInsideTheMargin) {
  FontRecord f{};
  f.cellWidth = 24;
  LayoutGlyphTexture(&f);
  int u, v;
  GlyphCellOrigin(&f, 0, &u, &v);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  GlyphCellOrigin(&f, 20, &u, &v);   // last row of the first column
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 20 * 24 + 1);
  GlyphCellOrigin(&f, 21, &u, &v);   // top of the second column
  EXPECT_EQ(u, 24 + 1);
  EXPECT_EQ(v, 1);
}

}  // namespace
