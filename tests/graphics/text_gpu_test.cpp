// Text on the GL device, drawn from the fonts' texture glyph caches, against
// the software renderer's memory caches. Runs on an EGL context (Mesa's
// software rasterizer); skips where no GL context can be made.
#include <string>

#include "engine/font/font.h"
#include "engine/graphics/device.h"
#include "gpu_engine_fixture.h"
#include "platform/text.h"

namespace {

constexpr unsigned kStripes = 6;

// A backdrop of coloured bands so that blending shows.
void Backdrop() {
  SetBlendMode(BLEND_NONE, 0);
  SetDrawBright(255, 255, 255);
  for (unsigned i = 0; i < kStripes; ++i)
    DrawRect(static_cast<int>(i) * 110, 0, static_cast<int>(i) * 110 + 110, 480,
             MakeColor(20 + i * 30, 60, 200 - i * 30), 1);
}

// One row of the comparison scene: a font, a setting, a string.
struct TextRow {
  const char* what;
  int type;              // font type; -1: the default font through PrintText
  int blend, param;
  int bright;            // 0: white; else the red of (red, 255, 64)
  int clipRight;         // 0: the whole screen
  int encoding;
  const char* text;      // UTF-8; converted for code page 932 rows
  int tolerance;         // per channel
};

const TextRow kRows[] = {
    {"plain default font", -1, BLEND_NONE, 0, 0, 0, CHAR_ENCODING_CP932, "Quadrix 1234 .,!? ABC", 0},
    {"two-byte characters", 0, BLEND_NONE, 0, 0, 0, CHAR_ENCODING_CP932, "あいう漢字テスト、全角", 0},
    {"cut by the draw area", 0, BLEND_NONE, 0, 0, 47, CHAR_ENCODING_CP932, "clipped text", 0},
    {"brightness", 0, BLEND_NONE, 0, 128, 0, CHAR_ENCODING_CP932, "bright 0123", 0},
    {"UTF-8 beyond code page 932", 0, BLEND_NONE, 0, 0, 0, CHAR_ENCODING_UTF8, "Ünïcödé ÀÉÎ ßæø", 0},
    {"UTF-8 kana", 0, BLEND_NONE, 0, 0, 0, CHAR_ENCODING_UTF8, "かなカナ 漢字", 0},
    {"alpha 128", 0, BLEND_ALPHA, 128, 0, 0, CHAR_ENCODING_CP932, "half transparent", 2},
    {"add 200", 0, BLEND_ADD, 200, 0, 0, CHAR_ENCODING_CP932, "added text", 2},
    {"alpha 128 two-byte", 0, BLEND_ALPHA, 128, 0, 0, CHAR_ENCODING_CP932, "半透明の文字", 2},
};
constexpr int kRowHeight = 30;

std::string Encoded(const TextRow& row) {
  return row.encoding == CHAR_ENCODING_UTF8 ? std::string(row.text) : PlatUtf8ToCp932(row.text);
}

void DrawRows() {
  Backdrop();
  int plain = CreateFontToHandle(0, 0, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(plain, 0);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    const TextRow& row = kRows[i];
    SetCharEncoding(row.encoding);
    std::string text = Encoded(row);
    int y = 5 + static_cast<int>(i) * kRowHeight;
    if (row.clipRight) SetDrawArea(0, 0, row.clipRight, 480);
    if (row.bright) SetDrawBright(row.bright, 255, 64);
    SetBlendMode(row.blend, row.param);
    unsigned color = MakeColor(255, 200, 0);
    if (row.type < 0) PrintText(10, y, text.c_str(), color, 0);
    else DrawStringWithFont(10, y, text.c_str(), color, plain, 0, 0);
    SetBlendMode(BLEND_NONE, 0);
    SetDrawBright(255, 255, 255);
    SetDrawArea(0, 0, 640, 480);
  }
  SetCharEncoding(CHAR_ENCODING_CP932);
}

TEST(TextGpu, TextureCacheDrawsAsTheMemoryCache) {
  const RgbImage soft = SoftwareFrame(DrawRows);
  GpuOn on(32);
  REQUIRE_GPU(on);
  int font = GetDefaultFontHandle();
  ASSERT_NE(GetFontRecord(font), nullptr);
  EXPECT_EQ(GetFontRecord(font)->textureMode, 1);
  DrawRows();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  for (size_t i = 0; i < std::size(kRows); ++i) {
    int y = 5 + static_cast<int>(i) * kRowHeight;
    EXPECT_EQ(CountDifferent(soft, gpu, 0, y - 4, 640, y + kRowHeight - 4, kRows[i].tolerance), 0)
        << kRows[i].what;
  }
}

// Edged fonts: the glyph pixels and the memory cache's edge pixels (the
// four direct neighbours) are the same on both; the texture cache's edge
// also covers the diagonal neighbours of glyph pixels, and nothing else.
TEST(TextGpu, EdgedTextAddsOnlyDiagonalEdgePixels) {
  auto scene = [&]() {
    // Colour values belong to the screen they are drawn on.
    const unsigned text = MakeColor(255, 255, 255), edge = MakeColor(200, 0, 0);
    ClearScreen(nullptr);
    int f = CreateFontToHandle(0, 0, nullptr, 16, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
    ASSERT_GE(f, 0);
    std::string s = PlatUtf8ToCp932("A g 1 あ W");
    DrawStringWithFont(10, 10, s.c_str(), text, f, edge, 0);
  };
  const RgbImage soft = SoftwareFrame(scene);
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  const uint32_t T = 0xFFFFFF, E = 0xC80000;
  int textPixels = 0, diagonal = 0;
  for (int y = 1; y < 60; ++y)
    for (int x = 1; x < 200; ++x) {
      uint32_t s = At(soft, x, y), g = At(gpu, x, y);
      if (s == T) ++textPixels;
      if (s == T || s == E) {
        ASSERT_EQ(g, s) << x << "," << y;
        continue;
      }
      ASSERT_EQ(s, 0u) << x << "," << y;
      if (g == 0) continue;
      ASSERT_EQ(g, E) << x << "," << y;
      bool nearText = false;
      for (int dy = -1; dy <= 1; dy += 2)
        for (int dx = -1; dx <= 1; dx += 2) nearText |= At(soft, x + dx, y + dy) == T;
      EXPECT_TRUE(nearText) << "edge pixel away from every glyph pixel at " << x << "," << y;
      ++diagonal;
    }
  EXPECT_GT(textPixels, 100);
  EXPECT_GT(diagonal, 0);
}

// Anti-aliased glyphs: the memory cache blends level l (1..16) with alpha
// (l - 1) x 16, the texture cache stores it in 4 bits, (l - 1) x 17, so
// white on black reads 17/16 of the software value.
TEST(TextGpu, AntialiasedLevelsAreTheFourBitAlphaOfTheMemoryLevels) {
  auto scene = [&]() {
    ClearScreen(nullptr);
    int f = CreateFontToHandle(0, 0, nullptr, 20, -1, FONT_TYPE_ANTIALIAS, -1, -1, 0, -1, 0);
    ASSERT_GE(f, 0);
    DrawStringWithFont(10, 10, "Smooth &%@ 42", MakeColor(255, 255, 255), f, 0, 0);
  };
  const RgbImage soft = SoftwareFrame(scene);
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  int partial = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 250; ++x) {
      int s = soft.At(x, y)[1], g = gpu.At(x, y)[1];
      ASSERT_NEAR(g, s * 17 / 16, 2) << x << "," << y;
      if (s > 0 && s < 240) ++partial;
    }
  EXPECT_GT(partial, 20);
}

// More distinct characters than the cache holds: the ring evicts the
// oldest glyphs, a string rasterizes its evicted characters again one by
// one, and the pixels match the memory cache of the same capacity.
TEST(TextGpu, FullCacheEvictsTheOldestAndStillDrawsEveryCharacter) {
  auto scene = [&](int* handle) {
    ClearScreen(nullptr);
    *handle = CreateFontToHandle(0, 3, nullptr, 16, -1, 0, -1, -1, 0, -1, 0);
    ASSERT_GE(*handle, 0);
    DrawStringWithFont(10, 10, "ABCDEFGH", MakeColor(255, 255, 255), *handle, 0, 0);
    DrawStringWithFont(10, 40, "HGFEDCBA ABAB", MakeColor(0, 255, 255), *handle, 0, 0);
  };
  const RgbImage soft = SoftwareFrame([&] {
    int h;
    scene(&h);
  });
  GpuOn on(32);
  REQUIRE_GPU(on);
  int h = -1;
  scene(&h);
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 640, 80, 0), 0);
  FontRecord* f = GetFontRecord(h);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->textureMode, 1);
  EXPECT_EQ(f->capacity, 3);
  // The last three distinct characters drawn stay; the rest were evicted.
  EXPECT_TRUE(f->index[uint8_t('B')].cached);
  EXPECT_TRUE(f->index[uint8_t('A')].cached);
  EXPECT_TRUE(f->index[uint8_t(' ')].cached);
  EXPECT_FALSE(f->index[uint8_t('H')].cached);
  EXPECT_FALSE(f->index[uint8_t('C')].cached);
}

TEST(TextGpu, DeviceLossRecreatesTheSheetsAndRestoresTextExactly) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  int edged = CreateFontToHandle(0, 0, nullptr, 16, -1, FONT_TYPE_EDGE | FONT_TYPE_ANTIALIAS, -1,
                                 -1, 0, -1, 0);
  ASSERT_GE(edged, 0);
  auto draw = [&]() {
    Backdrop();
    DrawStringWithFont(10, 50, "edged AA text", MakeColor(255, 255, 0), edged,
                       MakeColor(0, 0, 128), 0);
    PrintText(10, 10, "before and after 0123", MakeColor(255, 255, 255), 0);
    return ReadBack();
  };
  RgbImage before = draw();
  ASSERT_NE(GetFontRecord(edged)->cacheTexture, nullptr);
  GpuForceDeviceLost();
  FlipScreen();
  ReleaseGraphicsDevice();
  EXPECT_EQ(GetFontRecord(edged)->cacheTexture, nullptr);
  EXPECT_EQ(GetFontRecord(GetDefaultFontHandle())->cacheTexture, nullptr);
  EXPECT_EQ(GetFontRecord(edged)->textureNeedsCreate, 1);
  RecoverGraphicsDevice();
  ASSERT_TRUE(RendererState.UseHardware);
  ASSERT_GE(SelectDrawScreen(TARGET_BACK), 0);
  RgbImage after = draw();
  ASSERT_EQ(after.width, before.width);
  EXPECT_EQ(CountDifferent(before, after, 0, 0, 640, 480, 0), 0);
  FontRecord* f = GetFontRecord(edged);
  EXPECT_NE(f->cacheTexture, nullptr);
  EXPECT_EQ(f->textureNeedsCreate, 0);
}

// A font deleted and made again with the same parameters (the title scene
// switches the default font's size twice a frame) takes back its sheet
// with the glyphs already in it. A device that goes takes the kept sheets
// with it.
TEST(TextGpu, ARecreatedFontTakesBackItsSheet) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  auto make = [] {
    return CreateFontToHandle(0, 0, nullptr, 24, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  };
  auto draw = [](int font) {
    Backdrop();
    EXPECT_GT(DrawStringWithFont(10, 50, "PRESS Z KEY", MakeColor(255, 255, 0), font,
                                 MakeColor(0, 0, 128), 0),
              0);
    return ReadBack();
  };
  int font = make();
  ASSERT_GE(font, 0);
  const RgbImage first = draw(font);
  GpuTexture* sheet = GetFontRecord(font)->cacheTexture;
  ASSERT_NE(sheet, nullptr);
  const long reused = RetiredFontReuseCount();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(DeleteFontHandle(font), 0);
    font = make();
    ASSERT_GE(font, 0);
    EXPECT_EQ(RetiredFontReuseCount(), reused + round);
    FontRecord* f = GetFontRecord(font);
    EXPECT_EQ(f->cacheTexture, sheet);
    EXPECT_EQ(f->textureNeedsCreate, 0);
    EXPECT_TRUE(f->index[uint8_t('P')].cached);   // the glyphs are still in the sheet
    const RgbImage again = draw(font);
    EXPECT_EQ(CountDifferent(first, again, 0, 0, 640, 480, 0), 0);
  }
  ASSERT_EQ(DeleteFontHandle(font), 0);
  ASSERT_TRUE(LoseAndRecoverDevice());
  font = make();
  ASSERT_GE(font, 0);
  EXPECT_EQ(RetiredFontReuseCount(), reused + 3);   // nothing kept outlives the device
  EXPECT_EQ(CountDifferent(first, draw(font), 0, 0, 640, 480, 0), 0);
}

// A screen mode change ends and restarts graphics and fonts: the fonts
// come back on the new device with sheets of their own.
TEST(TextGpu, ScreenModeChangeRemakesTheSheets) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  auto draw = [&]() {
    ClearScreen(nullptr);
    PrintText(10, 10, "mode change 0123", MakeColor(255, 255, 255), MakeColor(255, 0, 0));
    return ReadBack();
  };
  RgbImage before = draw();
  ASSERT_EQ(SetScreenMode(800, 600, 32, 0), 0);
  ASSERT_TRUE(RendererState.UseHardware);
  ASSERT_GE(SelectDrawScreen(TARGET_BACK), 0);
  RgbImage after = draw();
  ASSERT_EQ(after.width, 800);
  FontRecord* f = GetFontRecord(GetDefaultFontHandle());
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->cacheTexture, nullptr);
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      ASSERT_EQ(At(after, x, y), At(before, x, y)) << x << "," << y;
      lit += At(after, x, y) != 0;
    }
  EXPECT_GT(lit, 50);
}

TEST(TextGpu, ALineOfTextIsOneDrawCall) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  int edged = CreateFontToHandle(0, 0, nullptr, 16, -1, FONT_TYPE_EDGE, -1, -1, 0, -1, 0);
  int plain = CreateFontToHandle(0, 0, nullptr, 12, -1, 0, -1, -1, 0, -1, 0);
  ASSERT_GE(plain, 0);
  const char* line = "The quick brown fox jumps over 13 lazy dogs";
  auto calls = [&](auto draw) {
    draw();   // warms the caches
    ReadBack();
    PlatGpu().resetStats();
    draw();
    ReadBack();
    GpuStats stats;
    PlatGpu().getStats(&stats);
    return stats.drawCalls;
  };
  unsigned white = MakeColor(255, 255, 255), red = MakeColor(255, 0, 0);
  EXPECT_EQ(calls([&]() { DrawStringWithFont(0, 0, line, white, plain, 0, 0); }), 1);
  // Edges and glyphs share the sheet: still one run.
  EXPECT_EQ(calls([&]() { DrawStringWithFont(0, 20, line, white, edged, red, 0); }), 1);
  // Lines of one font in changing colours stay one run too.
  EXPECT_EQ(calls([&]() {
              for (int i = 0; i < 10; ++i)
                DrawStringWithFont(0, 40 + i * 16, line, MakeColor(i * 25, 255, 0), plain, 0, 0);
            }),
            1);
  // Each change of font changes the texture.
  EXPECT_EQ(calls([&]() {
              for (int i = 0; i < 3; ++i) {
                DrawStringWithFont(0, 300, line, white, plain, 0, 0);
                DrawStringWithFont(0, 320, line, white, edged, red, 0);
              }
            }),
            6);
}

}  // namespace
