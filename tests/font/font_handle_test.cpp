// Font creation and re-creation through the public calls: the cache
// settings, the character sets' code pages, re-creating every font, the
// main window's end, face enumeration and the take-over of an identical
// font's face and glyphs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/window.h"
#include "engine/font/font.h"
#include "engine/font/text.h"
#include "platform/fontsvc.h"
#include "qvlib.h"

static_assert(FONT_TYPE_ANTIALIAS == 2 && FONT_TYPE_ANTIALIAS_EDGE == 3);
static_assert(FONT_TYPE_ANTIALIASING == FONT_TYPE_ANTIALIAS);

namespace {

class FontHandles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(StartFonts(), 0); }
  void TearDown() override { EndFonts(); }
};

// One glyph's bitmap in the 1-bit form, with its metrics.
std::vector<uint8_t> Glyph(PlatFont* font, unsigned code, PlatGlyphMetrics* m) {
  int size = PlatGetGlyphOutline(font, code, PLAT_GGO_BITMAP, m, 0, nullptr);
  if (size <= 0) return {};
  std::vector<uint8_t> bits(size);
  PlatGetGlyphOutline(font, code, PLAT_GGO_BITMAP, m, size, bits.data());
  return bits;
}

// A two-byte code of each set reads as the character its code page gives it,
// the same glyph as the character asked for by code point.
TEST_F(FontHandles, EachCharacterSetReadsItsOwnCodePage) {
  struct Case {
    int charsetIndex;
    unsigned code;        // lead * 256 + trail
    char32_t codePoint;
  } cases[] = {
      {1, 0x9286, U'中'},   // Shift-JIS
      {2, 0xB0A1, U'가'},   // Hangul, code page 949
      {3, 0xA4A4, U'中'},   // Big5, code page 950
      {4, 0xD6D0, U'中'},   // GB2312, code page 936
  };
  for (const auto& c : cases) {
    PlatFont* font = PlatCreateFont(nullptr, 24, 400, 0, FontCharsetCode(c.charsetIndex));
    ASSERT_NE(font, nullptr);
    PlatGlyphMetrics byCode{}, byPoint{};
    std::vector<uint8_t> a = Glyph(font, c.code, &byCode);
    std::vector<uint8_t> b = Glyph(font, PLAT_GLYPH_UNICODE | c.codePoint, &byPoint);
    EXPECT_FALSE(b.empty()) << c.charsetIndex;
    EXPECT_EQ(a, b) << "character set " << c.charsetIndex;
    EXPECT_EQ(byCode.cellIncX, byPoint.cellIncX) << c.charsetIndex;
    PlatDeleteFont(font);
  }
}

TEST_F(FontHandles, CacheSettingsAreHonoured) {
  int h = CreateFontToHandle(1, 30, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(GetFontRecord(h)->capacity, 30);
  EXPECT_EQ(GetFontRecord(h)->noTextureCache, 1);
  // Past the most the ring holds, the request is cut to it.
  int big = CreateFontToHandle(0, 5000, nullptr, 8, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(big, 0);
  EXPECT_EQ(GetFontRecord(big)->capacity, FONT_CACHE_MAX);
  // The asynchronous flag still gives a finished font.
  int async = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 1);
  ASSERT_GE(async, 0);
  EXPECT_GT(GetTextWidth("AB", async), 0);
}

TEST_F(FontHandles, RecreateAllFontsRemakesEveryFontUnderItsHandle) {
  int h = CreateFontToHandle(0, 0, nullptr, 20, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  ASSERT_GE(h, 0);
  SetFontSpacing(3, h);
  int deleted = 0;
  GetFontRecord(h)->lostFlag = &deleted;   // set to 1 when the old font goes
  ASSERT_EQ(RecreateAllFonts(), 0);
  EXPECT_EQ(deleted, 1);
  FontRecord* f = GetFontRecord(h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->lostFlag, nullptr);
  EXPECT_EQ(f->size, 20);
  EXPECT_EQ(f->type, FONT_TYPE_EDGE);
  EXPECT_EQ(f->spacing, 3);
  EXPECT_GT(GetTextWidth("AB", h), 0);
  EXPECT_EQ(IsFontHandleValid(GetDefaultFontHandle()), 1);
}

TEST_F(FontHandles, NoFontAfterTheMainWindowIsDestroyed) {
  MainWindow.destroyed = 1;
  int h = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
  MainWindow.destroyed = 0;
  EXPECT_EQ(h, -1);
}

TEST_F(FontHandles, FaceCountWithoutBufferMatchesTheList) {
  std::vector<char> names(64 * 4096);
  int listed = EnumerateFontFaces(names.data(), 4096, nullptr, -1);
  ASSERT_GT(listed, 0);
  EXPECT_EQ(EnumerateFontFaces(nullptr, 4096, nullptr, -1), listed);
}

// A font made again with the same parameters takes over the deleted one's
// face and glyphs: no glyph is rasterized again, and what the program sees
// (handle kinds, metrics, widths) is the same.
TEST_F(FontHandles, IdenticalRecreationReusesFaceAndGlyphs) {
  int a = CreateFontToHandle(0, 0, nullptr, 20, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  ASSERT_GE(a, 0);
  FontRecord before = *GetFontRecord(a);
  int width = GetTextWidth("PRESS Z KEY", a);
  ASSERT_EQ(DeleteFontHandle(a), 0);

  long reused = RetiredFontReuseCount();
  int b = CreateFontToHandle(0, 0, nullptr, 20, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(RetiredFontReuseCount(), reused + 1);
  FontRecord* f = GetFontRecord(b);
  EXPECT_EQ(f->cellWidth, before.cellWidth);
  EXPECT_EQ(f->cellHeight, before.cellHeight);
  EXPECT_EQ(f->verticalAdjust, before.verticalAdjust);
  EXPECT_EQ(f->capacity, before.capacity);
  EXPECT_EQ(f->spacing, 0);
  long calls = PlatGlyphOutlineCalls();
  EXPECT_EQ(GetTextWidth("PRESS Z KEY", b), width);
  EXPECT_EQ(PlatGlyphOutlineCalls(), calls);

  // A different font takes nothing over.
  int c = CreateFontToHandle(0, 0, nullptr, 21, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  ASSERT_GE(c, 0);
  EXPECT_EQ(RetiredFontReuseCount(), reused + 1);
  EXPECT_NE(GetFontRecord(c)->font, f->font);
}

TEST_F(FontHandles, DefaultSizeSwitchingKeepsBothFontsWarm) {
  // The title scene's pattern: 20 for the prompt, back to 16, every frame.
  SetDefaultFontSize(20);
  GetTextWidth("PRESS Z KEY", -1);
  SetDefaultFontSize(16);
  GetTextWidth("PRESS Z KEY", -1);
  long calls = PlatGlyphOutlineCalls();
  for (int frame = 0; frame < 3; ++frame) {
    SetDefaultFontSize(20);
    EXPECT_EQ(GetFontSize(GetDefaultFontHandle()), 20);
    GetTextWidth("PRESS Z KEY", -1);
    SetDefaultFontSize(16);
    GetTextWidth("PRESS Z KEY", -1);
  }
  EXPECT_EQ(PlatGlyphOutlineCalls(), calls);
}

}  // namespace
