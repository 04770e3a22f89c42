// Glyph pixel writers: hand-made cache cells drawn into memory images, so
// every value of the per-type rules is checked exactly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/memory.h"
#include "engine/font/font.h"
#include "engine/font/text.h"
#include "engine/graphics/drawstate.h"
#include "engine/soft/memimg.h"
#include "platform/text.h"

namespace {

// A one-glyph font whose cell for 'A' holds the given row.
struct FakeFont {
  // Builds a font holding only 'A': a zeroed record, FONT_CACHE_MAX + 1 entries and one index slot
  // for each 16-bit code, with the glyph's row at the top of slot 0's 8×8 cell. Type 0 packs eight
  // one-bit pixels into one byte (pitch 1); every other type stores one byte per pixel (pitch 8).
  explicit FakeFont(int type, std::vector<uint8_t> row) {
    f = static_cast<FontRecord*>(QV_ALLOC_ZERO(sizeof(FontRecord)));
    f->entries = static_cast<GlyphCacheEntry*>(
        QV_ALLOC_ZERO(sizeof(GlyphCacheEntry) * (FONT_CACHE_MAX + 1)));
    f->index = static_cast<CharacterIndexEntry*>(QV_ALLOC_ZERO(sizeof(CharacterIndexEntry) * 65536));
    f->cacheEncoding = PlatTextEncoding();
    f->type = type;
    f->charset = 1;
    f->cellWidth = f->cellHeight = 8;
    f->cacheBpp = type == 0 ? 1 : 8;
    f->cachePitch = type == 0 ? 1 : 8;
    f->capacity = 1;
    f->cacheBits = static_cast<uint8_t*>(QV_ALLOC_ZERO(64));
    // At most 8 bytes are copied, one 8-byte row, so the 64-byte cell is never overrun.
    std::memcpy(f->cacheBits, row.data(), row.size() < 8 ? row.size() : 8);
    GlyphCacheEntry& e = f->entries[0];
    e.inUse = 1;
    e.slot = 0;
    e.advance = 8;
    // One byte per pixel means the given levels are the glyph's pixels, so width is their count;
    // type 0's single byte is always eight pixels wide.
    e.width = type == 0 ? 8 : static_cast<int16_t>(row.size());
    e.height = 1;
    constexpr unsigned char kCode = 'A';
    // The entry and the index slot point at each other, and 'A' is marked cached, so the draw call
    // finds the glyph without rasterizing anything.
    e.index = &f->index[kCode];
    f->index[kCode] = {1, &e};
  }
  // The record goes last because the other three blocks are reached through it.
  ~FakeFont() {
    QV_FREE(f->cacheBits);
    QV_FREE(f->entries);
    QV_FREE(f->index);
    QV_FREE(f);
  }
  FontRecord* f;
};

struct Image {
  // The struct is zeroed before CreateMemImg fills it in. Every pixel is then set to 0, so any
  // non-zero pixel was written by the draw.
  Image(int w, int h, int format, int alpha) {
    std::memset(&m, 0, sizeof m);
    EXPECT_EQ(CreateMemImg(&m, w, h, -1, 0, format, 0, alpha, 0, nullptr), 0);
    int all[4] = {0, 0, w, h};
    FillMemImg(&m, all, 0);
  }
  ~Image() { ReleaseMemImg(&m); }
  // Rows step by base->pitch, not width × 4, so row padding is skipped; memcpy avoids unaligned
  // reads.
  uint32_t Px32(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, m.pixels + y * m.base->pitch + x * 4, 4);
    return v;
  }
  uint16_t Px16(int x, int y) const {
    uint16_t v;
    std::memcpy(&v, m.pixels + y * m.base->pitch + x * 2, 2);
    return v;
  }
  MEMIMG m;
};

class TextDraw : public ::testing::Test {
 protected:
  // The pixel tables are set up before any drawing. Bright is set to full white so colours are not
  // scaled, and both globals are restored in TearDown so later tests see them unchanged.
  void SetUp() override {
    InitMemImgTables();
    saved = DrawState.Bright;
    savedBits = ScreenSettings.ColorBits;
    DrawState.Bright = 0xFFFFFF;
    ScreenSettings.ColorBits = 32;
  }
  void TearDown() override {
    DrawState.Bright = saved;
    ScreenSettings.ColorBits = savedBits;
  }
  uint32_t saved;
  int savedBits;
};

TEST_F(TextDraw, AntialiasedEdgedLevelsBlendTextOverEdge) {
  // g = 15; g = 7 under edge 15; edge only; nothing.
  FakeFont font(3, {0x0F, 0xF7, 0xF0, 0x00});
  Image img(8, 2, MEMIMG_FORMAT_X8R8G8B8, 1);
  int clip[4] = {0, 0, 8, 2};
  DrawStringCore(1, 0, 0, "A", -1, 0xFFFF0000, &img.m, clip, font.f, 0xFF0000FF, nullptr);
  // a = 15 * 8 + 7 * 16 = 232, f = 7 * 4096 / 232 = 123;
  // red 0 + (255 * 123 >> 8) = 122; blue 255 + (-255 * 123 >> 8) = 255 - 123 = 132.
  EXPECT_EQ(img.Px32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.Px32(1, 0), 0xE87A0084u);
  // Edge-only byte 0xF0: by the same formula a = 0 × 8 + 15 × 16 = 240 = 0xF0, in the pure edge
  // colour.
  EXPECT_EQ(img.Px32(2, 0), 0xF00000FFu);
  // Level 0 in both nibbles writes nothing, so the pixel keeps the 0 from the fill.
  EXPECT_EQ(img.Px32(3, 0), 0u);
}

// Type 2 alpha is level × 16: level 15 gives 0xF0 and level 1 gives 0x10. The RGB of the text
// colour is unchanged, and level 0 writes nothing.
TEST_F(TextDraw, AntialiasedLevelsCarryAlpha) {
  FakeFont font(2, {15, 1, 0});
  Image img(8, 1, MEMIMG_FORMAT_X8R8G8B8, 1);
  int clip[4] = {0, 0, 8, 1};
  DrawStringCore(1, 0, 0, "A", -1, 0xFF00FF00, &img.m, clip, font.f, 0, nullptr);
  EXPECT_EQ(img.Px32(0, 0), 0xF000FF00u);
  EXPECT_EQ(img.Px32(1, 0), 0x1000FF00u);
  EXPECT_EQ(img.Px32(2, 0), 0u);
}

// Type 1 cells: 1 writes the text colour, 2 writes the edge colour, 0 is skipped. At 16 bits the
// colours are given as R5G6B5 values.
TEST_F(TextDraw, EdgedPlainWritesTextAndEdgeColours16Bit) {
  ScreenSettings.ColorBits = 16;
  FakeFont font(1, {1, 2, 0, 1});
  Image img(8, 1, MEMIMG_FORMAT_R5G6B5, 0);
  int clip[4] = {0, 0, 8, 1};
  DrawStringCore(1, 0, 0, "A", -1, 0xF800, &img.m, clip, font.f, 0x001F, nullptr);
  EXPECT_EQ(img.Px16(0, 0), 0xF800);
  EXPECT_EQ(img.Px16(1, 0), 0x001F);
  EXPECT_EQ(img.Px16(2, 0), 0);
  EXPECT_EQ(img.Px16(3, 0), 0xF800);
}

// The mask drops alpha, so only Bright's scaling of the three channels is compared.
TEST_F(TextDraw, BrightScalesColours) {
  DrawState.Bright = 0x808080;
  FakeFont font(1, {1});
  Image img(8, 1, MEMIMG_FORMAT_X8R8G8B8, 0);
  int clip[4] = {0, 0, 8, 1};
  DrawStringCore(1, 0, 0, "A", -1, 0xFFFFFFFF, &img.m, clip, font.f, 0, nullptr);
  EXPECT_EQ(img.Px32(0, 0) & 0xFFFFFF, 0x808080u);
}

// The clip is {left, top, right, bottom} with right and bottom exclusive. At x = -3 the pixels
// -3..4 are drawn and 0..4 stay visible, giving 0x1F. The clip {2,0,5,1} keeps pixels 2..4, giving
// 0x1C. With top equal to bottom nothing is drawn.
TEST_F(TextDraw, OneBitGlyphIsClippedToTheRectangle) {
  FakeFont font(0, {0xFF});   // eight set pixels
  Image img(8, 1, MEMIMG_FORMAT_X8R8G8B8, 0);
  struct Case {
    int x;
    int clip[4];
    uint32_t expectMask;   // bit i: pixel i written
  } cases[] = {
      {0, {0, 0, 8, 1}, 0xFF},
      {-3, {0, 0, 8, 1}, 0x1F},    // left part cut off by the image edge
      {4, {0, 0, 8, 1}, 0xF0},
      {0, {2, 0, 5, 1}, 0x1C},     // a draw area inside the image
      {0, {0, 1, 8, 1}, 0x00},     // empty area
  };
  // The image is cleared before each case, so the mask shows only that case's writes.
  for (const auto& c : cases) {
    int all[4] = {0, 0, 8, 1};
    FillMemImg(&img.m, all, 0);
    DrawStringCore(1, c.x, 0, "A", -1, 0xFFFFFFFF, &img.m, c.clip, font.f, 0, nullptr);
    uint32_t got = 0;
    for (int x = 0; x < 8; ++x)
      if (img.Px32(x, 0)) got |= 1u << x;
    EXPECT_EQ(got, c.expectMask) << "x=" << c.x;
  }
}

// Measure mode (first argument 0) draws nothing. It returns 3 × (advance 8 + spacing 2) = 30 and
// puts the cell height 8 in size[1]; a limit of 2 measures only the first two characters, giving
// 20.
TEST_F(TextDraw, MeasureReturnsPenWidthAndCellHeight) {
  FakeFont font(1, {1});
  font.f->spacing = 2;
  int size[2];
  int clip[4] = {0, 0, 0, 0};
  EXPECT_EQ(DrawStringCore(0, 0, 0, "AAA", -1, 0, nullptr, clip, font.f, 0, size), 30);
  EXPECT_EQ(size[0], 30);
  EXPECT_EQ(size[1], 8);
  EXPECT_EQ(DrawStringCore(0, 0, 0, "AAA", 2, 0, nullptr, clip, font.f, 0, size), 20);
}

}  // namespace
