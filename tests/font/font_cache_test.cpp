// Font handles and the glyph ring cache, driven without a window: the font
// layer only needs the handle manager and the platform glyph service.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/window.h"
#include "engine/font/font.h"
#include "engine/font/text.h"
#include "platform/fontsvc.h"
#include "qvlib.h"

namespace {

class FontCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The font layer alone, as in a process that never opened a window: an
    // engine run earlier in this process leaves its window marked destroyed,
    // which refuses new fonts.
    MainWindow.destroyed = 0;
    ASSERT_EQ(StartFonts(), 0);
  }
  void TearDown() override { EndFonts(); }
};

// Distinct two-byte characters: hiragana and kanji rows of code page 932.
std::vector<uint16_t> DistinctCodes(int n) {
  std::vector<uint16_t> codes;
  for (int lead = 0x88; lead <= 0x9F && static_cast<int>(codes.size()) < n; ++lead)
    for (int trail = 0x40; trail <= 0xFC && static_cast<int>(codes.size()) < n; ++trail)
      if (trail != 0x7F) codes.push_back(static_cast<uint16_t>(lead | (trail << 8)));
  return codes;
}

std::string CodesToString(const std::vector<uint16_t>& codes) {
  std::string s;
  for (uint16_t c : codes) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
  return s;
}

TEST_F(FontCache, DefaultFontGeometry) {
  FontRecord* f = GetFontRecord(GetDefaultFontHandle());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 16);
  EXPECT_EQ(f->thickness, 6);
  EXPECT_EQ(f->type, 0);
  EXPECT_EQ(f->cacheBpp, 1);
  // Cells are squares at least as wide as the glyph cell is tall; the
  // cell height itself is the font's height made even.
  PlatTextMetrics tm{};
  PlatGetTextMetrics(f->font, &tm);
  EXPECT_EQ(f->cellHeight, tm.height + (tm.height & 1));
  EXPECT_LE(f->cellHeight, f->cellWidth);
  EXPECT_EQ(f->cellWidth % 2, 0);
  // The 16-pixel default face here gives 24-pixel cells: 327680 / 24^2 = 568.
  EXPECT_EQ(f->cellWidth, 24);
  EXPECT_EQ(f->capacity, 327680 / (f->cellWidth * f->cellWidth));
}

TEST_F(FontCache, CapacityIsClampedTo20And2024) {
  int big = CreateFontToHandle(0, 0, nullptr, 200, -1, 0, -1, -1, 0, -1, 0);
  int tiny = CreateFontToHandle(0, 0, nullptr, 2, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(big, 0);
  ASSERT_GE(tiny, 0);
  EXPECT_EQ(GetFontRecord(big)->capacity, 20);
  EXPECT_LE(GetFontRecord(tiny)->capacity, 2024);
  EXPECT_EQ(GetFontRecord(tiny)->capacity,
            std::min(2024, 327680 / (GetFontRecord(tiny)->cellWidth * GetFontRecord(tiny)->cellWidth)));
}

TEST_F(FontCache, FortyFirstFontIsRefused) {
  std::vector<int> handles;
  for (int i = 0; i < 39; ++i) {   // the default font is the first of 40
    int h = CreateFontToHandle(0, 0, nullptr, 12, -1, 0, -1, -1, 0, -1, 0);
    ASSERT_GE(h, 0) << i;
    handles.push_back(h);
  }
  EXPECT_EQ(CreateFontToHandle(0, 0, nullptr, 12, -1, 0, -1, -1, 0, -1, 0), -1);
  EXPECT_EQ(DeleteFontHandle(handles.back()), 0);
  EXPECT_GE(CreateFontToHandle(0, 0, nullptr, 12, -1, 0, -1, -1, 0, -1, 0), 0);
}

TEST_F(FontCache, DeletedHandleIsInvalid) {
  int h = CreateFontToHandle(0, 0, nullptr, 12, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(DeleteFontHandle(h), 0);
  EXPECT_EQ(IsFontHandleValid(h), 0);
  EXPECT_EQ(DeleteFontHandle(h), -1);
  EXPECT_EQ(GetFontSize(h), -1);
}

TEST_F(FontCache, DefaultSettersRestoreDefaultsOnMinusOne) {
  SetDefaultFontType(3);
  SetDefaultFontSize(20);
  EXPECT_EQ(GetFontRecord(GetDefaultFontHandle())->type, 3);
  EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 20);
  SetDefaultFontType(-1);
  SetDefaultFontSize(-1);
  EXPECT_EQ(GetFontRecord(GetDefaultFontHandle())->type, 0);
  EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 16);
}

TEST_F(FontCache, EdgeSizeAboveOneForcesEdgedType) {
  int h = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, 2, 0, -1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(GetFontRecord(h)->type & FONT_TYPE_EDGE, FONT_TYPE_EDGE);
}

TEST_F(FontCache, UnknownFaceFallsBack) {
  int h = CreateFontToHandle(0, 0, "NoSuchFace-xyz", 16, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(h, 0);
  EXPECT_GT(GetTextWidth("ABC", h), 0);
}

TEST_F(FontCache, RingEvictsOldestAndRerasterizes) {
  int h = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
  FontRecord* f = GetFontRecord(h);
  ASSERT_NE(f, nullptr);
  const int cap = f->capacity;
  std::vector<uint16_t> codes = DistinctCodes(cap + 50);
  ASSERT_EQ(static_cast<int>(codes.size()), cap + 50);

  long before = PlatGlyphOutlineCalls();
  RasterizeGlyphs(f, codes.data(), cap + 50);
  // Each glyph costs a size query and a fetch.
  EXPECT_EQ(PlatGlyphOutlineCalls() - before, 2L * (cap + 50));
  // The first 50 were evicted by the last 50, in order; the rest stay.
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(f->index[codes[i]].cached) << i;
  for (int i = 50; i < cap + 50; ++i) ASSERT_TRUE(f->index[codes[i]].cached) << i;
  EXPECT_EQ(f->index[codes[cap]].entry->slot, 0);
  EXPECT_EQ(f->nextSlot, 50);

  // Measuring a string of evicted characters rasterizes exactly those again.
  std::vector<uint16_t> evicted(codes.begin(), codes.begin() + 10);
  before = PlatGlyphOutlineCalls();
  EXPECT_GT(GetTextWidth(CodesToString(evicted).c_str(), h), 0);
  EXPECT_EQ(PlatGlyphOutlineCalls() - before, 2L * 10);
  // Measuring them again is served from the cache.
  before = PlatGlyphOutlineCalls();
  GetTextWidth(CodesToString(evicted).c_str(), h);
  EXPECT_EQ(PlatGlyphOutlineCalls(), before);
}

TEST_F(FontCache, StringWithMoreCharactersThanCapacityMeasuresFully) {
  int h = CreateFontToHandle(0, 0, nullptr, 200, -1, 0, -1, -1, 0, -1, 0);   // capacity 20
  FontRecord* f = GetFontRecord(h);
  ASSERT_EQ(f->capacity, 20);
  std::vector<uint16_t> codes = DistinctCodes(30);
  int width = GetTextWidth(CodesToString(codes).c_str(), h);
  int each = f->index[codes.back()].entry->advance;
  EXPECT_EQ(width, 30 * each);   // full-width glyphs share one advance
}

TEST_F(FontCache, SpaceHasAdvanceButNoPixels) {
  FontRecord* f = GetFontRecord(GetDefaultFontHandle());
  uint16_t codes[2] = {0x20, 0x4081};   // space, full-width space
  RasterizeGlyphs(f, codes, 2);
  for (uint16_t c : codes) {
    ASSERT_TRUE(f->index[c].cached);
    EXPECT_EQ(f->index[c].entry->width, 0);
    EXPECT_EQ(f->index[c].entry->height, 0);
    EXPECT_GT(f->index[c].entry->advance, 0);
  }
  EXPECT_GT(f->index[0x4081].entry->advance, f->index[0x20].entry->advance);
}

TEST_F(FontCache, StringSplitting) {
  FontRecord* f = GetFontRecord(GetDefaultFontHandle());
  CharacterListItem list[16];
  uint16_t batch[16];
  struct Case {
    const char* text;
    int limit;
    std::vector<uint16_t> codes;
  } cases[] = {
      {"A\x82\xa0" "B", -1, {0x41, 0xA082, 0x42}},
      {"\x82\xa0", 1, {0xA082}},   // a cut double-byte character stays whole
      {"A\x82", -1, {0x41, 0x82}}, // a lone lead byte never reads past the end
      {"", -1, {}},
  };
  for (const auto& c : cases) {
    int n = PrepareStringGlyphs(f, c.text, c.limit, list, batch);
    ASSERT_EQ(n, static_cast<int>(c.codes.size())) << c.text;
    for (int i = 0; i < n; ++i) EXPECT_EQ(list[i].code, c.codes[i]) << c.text << " #" << i;
  }
}

TEST_F(FontCache, EdgedCellsHoldGlyphAndFourNeighbourEdge) {
  int h = CreateFontToHandle(0, 0, nullptr, 16, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  FontRecord* f = GetFontRecord(h);
  uint16_t code = 'I';
  RasterizeGlyphs(f, &code, 1);
  const GlyphCacheEntry* e = f->index[code].entry;
  const uint8_t* cell = f->cacheBits + e->slot * f->cellWidth * f->cachePitch;
  int glyph = 0, edge = 0;
  for (int y = 0; y < e->height; ++y)
    for (int x = 0; x < e->width; ++x) {
      uint8_t v = cell[y * f->cachePitch + x];
      ASSERT_LE(v, 2);
      if (v == 1) ++glyph;
      if (v != 2) continue;
      ++edge;
      // Every edge pixel touches a glyph pixel left, right, above or below.
      auto at = [&](int xx, int yy) {
        return xx >= 0 && yy >= 0 && xx < f->cellWidth && yy < f->cellWidth &&
               cell[yy * f->cachePitch + xx] == 1;
      };
      EXPECT_TRUE(at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1));
    }
  EXPECT_GT(glyph, 0);
  EXPECT_GT(edge, glyph / 2);
  // The border rows of the cell are edge or empty, never glyph.
  for (int x = 0; x < e->width; ++x) EXPECT_NE(cell[x], 1);
}

TEST_F(FontCache, EnumerateFacesSkipsDuplicatesAndStopsWhenFull) {
  char names[64 * 64];
  int n = EnumerateFontFaces(names, 64, nullptr, -1);
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) EXPECT_STRNE(names + i * 64, names + j * 64);
  EXPECT_EQ(EnumerateFontFaces(names, 1, nullptr, -1), 1);
}

}  // namespace
