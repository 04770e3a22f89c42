// Geometry and per-pixel results of the image transfer family.
#include "engine/image/baseimage.h"
#include "tests/soft/soft_fixture.h"

// A source whose pixel (x, y) holds y * 256 + x + 1 (never 0).
static void FillCoordinates(MEMIMG* m) {
  int bpp = GetMemImgPixelBytes(m);
  for (int y = 0; y < m->height; y++)
    for (int x = 0; x < m->width; x++) {
      uint32_t v = uint32_t(y * 256 + x + 1);
      std::memcpy(m->pixels + size_t(y) * m->base->pitch + size_t(x) * bpp, &v, size_t(bpp));
    }
}

TEST_F(SoftTest, DrawMemImgClipsToArea) {
  MEMIMG* dst = Make(640, 480, 1);
  MEMIMG* src = Make(10, 10, 1);
  FillCoordinates(src);
  DrawMemImg(dst, src, -5, -5, 0, nullptr);
  EXPECT_EQ(25u, Changed(dst, 0).size());
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(uint32_t((y + 5) * 256 + x + 5 + 1), Px(dst, x, y));
  MEMIMG* empty = Make(640, 480, 1);
  DrawMemImg(empty, src, 640, 0, 0, nullptr);
  DrawMemImg(empty, src, 0, 480, 0, nullptr);
  DrawMemImg(empty, src, -10, 0, 0, nullptr);
  EXPECT_TRUE(Changed(empty, 0).empty());
}

// Source columns a scaled draw shows along row 0 for a given rectangle.
static std::vector<int> Columns(const MEMIMG* dst, int x1, int n) {
  std::vector<int> out;
  for (int i = 0; i < n; i++) {
    uint32_t v = 0;
    std::memcpy(&v, dst->pixels + size_t(x1 + i) * 4, 4);
    out.push_back(v ? int(v & 0xFF) - 1 : -1);
  }
  return out;
}

TEST_F(SoftTest, ExtendColumnSequences) {
  struct Case {
    int rect[4];
    int areaX1;  // left edge of the draw area
    std::vector<int> columns;  // from rect's smaller x
  } cases[] = {
      {{0, 0, 5, 1}, 0, {0, 0, 1, 1, 2}},
      {{5, 0, 0, 1}, 0, {2, 1, 1, 0, 0}},
      {{0, 0, 3, 1}, 0, {0, 1, 2}},
      {{0, 0, 6, 1}, 0, {0, 0, 1, 1, 2, 2}},
      {{0, 0, 2, 1}, 0, {0, 1}},
      // Clipped on the left: the sequence continues where the unclipped one was.
      {{0, 0, 5, 1}, 2, {-1, -1, 1, 1, 2}},
      {{5, 0, 0, 1}, 2, {-1, -1, 1, 0, 0}},
  };
  MEMIMG* src = Make(3, 1, 1);
  FillCoordinates(src);
  for (const Case& c : cases) {
    MEMIMG* dst = Make(8, 1, 1);
    SetArea(c.areaX1, 0, 640, 480);
    DrawExtendMemImg(dst, src, c.rect, 0, nullptr);
    int x1 = std::min(c.rect[0], c.rect[2]);
    EXPECT_EQ(c.columns, Columns(dst, x1, int(c.columns.size())))
        << c.rect[0] << ".." << c.rect[2] << " area " << c.areaX1;
  }
}

TEST_F(SoftTest, ExtendOfOwnSizeIsDrawMemImg) {
  MEMIMG* src = Make(7, 5, 0);
  FillCoordinates(src);
  SetMemImgBlendMode(1, 128);  // the 16-bit halving path of the one-to-one member
  MEMIMG* a = Make(16, 16, 0, 0x1234);
  MEMIMG* b = Make(16, 16, 0, 0x1234);
  int rect[4] = {3, 4, 10, 9};
  DrawExtendMemImg(a, src, rect, 0, nullptr);
  DrawMemImg(b, src, 3, 4, 0, nullptr);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(Px(b, x, y), Px(a, x, y)) << x << "," << y;
}

TEST_F(SoftTest, ExtendRowsAndDegenerateRectangles) {
  MEMIMG* src = Make(2, 3, 1);
  FillCoordinates(src);
  MEMIMG* dst = Make(4, 6, 1);
  int rect[4] = {0, 6, 1, 0};  // mirrored top-bottom, each row twice
  DrawExtendMemImg(dst, src, rect, 0, nullptr);
  std::vector<int> rows;
  for (int y = 0; y < 6; y++) rows.push_back(int(Px(dst, 0, y) >> 8));
  EXPECT_EQ(std::vector<int>({2, 2, 1, 1, 0, 0}), rows);
  MEMIMG* none = Make(4, 4, 1);
  int flat[4] = {0, 0, 0, 4}, flatY[4] = {0, 2, 4, 2};
  DrawExtendMemImg(none, src, flat, 0, nullptr);
  DrawExtendMemImg(none, src, flatY, 0, nullptr);
  EXPECT_TRUE(Changed(none, 0).empty());
}

// Scaled straight copies take wide loads and byte shuffles, and repeat the
// target row above for a repeated source row: every pixel must still be
// the rule's. Sources narrower than one wide load, loads that would pass
// the end of a row (or of the store, on its last row), mirroring, clipping
// into the middle of a chunk, rows wider than the column scratch, and a
// store drawn onto itself.
TEST_F(SoftTest, ScaledCopiesEqualTheRule) {
  struct Case {
    int fmt, w, h;
    int rect[4];
    int area[4];
    bool self;
  } cases[] = {
      {1, 256, 256, {50, 40, 450, 340}, {0, 0, 640, 480}, false},
      {0, 256, 256, {50, 40, 450, 340}, {0, 0, 640, 480}, false},
      {1, 5, 3, {0, 0, 37, 9}, {0, 0, 640, 480}, false},
      {0, 5, 3, {0, 0, 37, 9}, {0, 0, 640, 480}, false},
      {0, 9, 2, {1, 0, 40, 5}, {0, 0, 640, 480}, false},
      {1, 64, 4, {100, 0, 3, 20}, {0, 0, 640, 480}, false},
      {0, 64, 4, {3, 20, 100, 0}, {0, 0, 640, 480}, false},
      {1, 100, 10, {0, 0, 40, 25}, {0, 0, 640, 480}, false},
      {0, 100, 10, {0, 0, 170, 25}, {0, 0, 640, 480}, false},
      {1, 33, 17, {5, 5, 205, 405}, {11, 12, 150, 300}, false},
      {0, 33, 17, {205, 5, 5, 405}, {13, 12, 150, 300}, false},
      {1, 300, 2, {-7, 0, 5000, 3}, {0, 0, 6000, 480}, false},
      {0, 300, 2, {-7, 0, 5000, 3}, {0, 0, 6000, 480}, false},
      {1, 40, 30, {0, 0, 60, 45}, {0, 0, 640, 480}, true},
      {0, 40, 30, {10, 0, 70, 45}, {0, 0, 640, 480}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "fmt " << c.fmt << " source " << c.w << "x" << c.h
                                    << " rect " << c.rect[0] << "," << c.rect[1] << ","
                                    << c.rect[2] << "," << c.rect[3]);
    SetArea(c.area[0], c.area[1], c.area[2], c.area[3]);
    MEMIMG* out[2];
    for (int fast = 0; fast < 2; fast++) {
      MEMIMG* src = Make(c.w, c.h, c.fmt);
      for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++) SetPx(src, x, y, uint32_t(x * 31 + y * 1009 + 1) & 0xFFFF);
      MEMIMG* dst = c.self ? src : Make(std::max(c.area[2], 64), 480, c.fmt, 0x1234);
      SoftRendererOptions.fastPaths = fast;
      DrawExtendMemImg(dst, src, c.rect, 0, nullptr);
      out[fast] = dst;
    }
    SoftRendererOptions.fastPaths = 1;
    ASSERT_EQ(out[0]->width, out[1]->width);
    int wrong = 0;
    for (int y = 0; y < out[0]->height; y++)
      for (int x = 0; x < out[0]->width; x++)
        if (Px(out[0], x, y) != Px(out[1], x, y) && wrong++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": rule " << Px(out[0], x, y) << ", fast "
                        << Px(out[1], x, y);
    EXPECT_EQ(0, wrong);
  }
}

TEST_F(SoftTest, RotationAtAngleZero) {
  for (int w : {6, 7}) {
    MEMIMG* src = Make(w, 5, 1);
    FillCoordinates(src);
    MEMIMG* dst = Make(32, 32, 1);
    int x = 12, y = 10;
    DrawRotateMemImg(dst, src, x, y, 0.0f, 1.0f, 0, 0, nullptr);
    int drawn = 0;
    for (int Y = 0; Y < 32; Y++)
      for (int X = 0; X < 32; X++) {
        int sx = X - x + (w >> 1), sy = Y - y + (5 >> 1);
        uint32_t expect = sx >= 0 && sx < w && sy >= 0 && sy < 5 ? uint32_t(sy * 256 + sx + 1) : 0;
        ASSERT_EQ(expect, Px(dst, X, Y)) << "w " << w << " at " << X << "," << Y;
        drawn += expect != 0;
      }
    EXPECT_EQ(w * 5, drawn);
  }
}

TEST_F(SoftTest, RotationRefusesBadScaleAndTallSources) {
  MEMIMG* src = Make(4, 4, 1, 0xFFFFFF);
  MEMIMG* dst = Make(16, 16, 1);
  for (float scale : {0.0f, -1.0f, -0.0f}) DrawRotateMemImg(dst, src, 8, 8, 0.5f, scale, 0, 0, nullptr);
  DrawRotateMemImg(dst, src, 8, 8, 0.5f, 1.0f / 0.0f, 0, 1, nullptr);
  MEMIMG* tall = Make(1, MEMIMG_ROTATE_MAX_ROWS + 1, 1, 0xFFFFFF);
  DrawRotateMemImg(dst, tall, 8, 8, 0.0f, 1.0f, 0, 0, nullptr);
  EXPECT_TRUE(Changed(dst, 0).empty());
  // A huge scale fills the area; a tiny one stays inside its box around
  // the centre (its fixed-point steps wrap, so what it shows is undefined).
  DrawRotateMemImg(dst, src, 8, 8, 0.3f, 1e9f, 0, 0, nullptr);
  EXPECT_EQ(256u, Changed(dst, 0).size());
  MEMIMG* dot = Make(16, 16, 1);
  DrawRotateMemImg(dot, src, 8, 8, 0.3f, 1e-9f, 0, 0, nullptr);
  for (auto [x, y] : Changed(dot, 0)) {
    EXPECT_TRUE(x >= 6 && x < 12 && y >= 6 && y < 12) << x << "," << y;
  }
}

// One transfer of a 2 x 1 source onto a 2 x 1 target with the current state.
struct OnePixel {
  int fmt;
  uint32_t src, dst;
};

TEST_F(SoftTest, AlphaBlendPathsOfTheMembers) {
  // 16 bits, P = 254, white over black: the one-to-one member interpolates in
  // 6 bits (red 31), the others go through the difference table (red 30).
  SetMemImgBlendMode(1, 254);
  MEMIMG* src = Make(2, 2, 0, 0xFFFF);
  MEMIMG* a = Make(2, 2, 0, 0);
  DrawMemImg(a, src, 0, 0, 0, nullptr);
  EXPECT_EQ(31u, Px(a, 0, 0) >> 11);
  MEMIMG* b = Make(2, 2, 0, 0);
  int mirrored[4] = {2, 0, 0, 2};
  DrawExtendMemImg(b, src, mirrored, 0, nullptr);
  EXPECT_EQ(30u, Px(b, 0, 0) >> 11);
  MEMIMG* r = Make(4, 4, 0, 0);
  DrawRotateMemImg(r, src, 1, 1, 0.0f, 1.0f, 0, 0, nullptr);
  EXPECT_EQ(30u, Px(r, 0, 0) >> 11);

  SetMemImgBlendMode(1, 128);
  MEMIMG* h = Make(3, 1, 0, 0);
  MEMIMG* src3 = Make(3, 1, 0, 0xFFFF);
  DrawMemImg(h, src3, 0, 0, 0, nullptr);
  EXPECT_EQ(0x7BEFu, Px(h, 0, 0));
  EXPECT_EQ(0x7BEFu, Px(h, 2, 0));  // the odd pixel after the pair

  MEMIMG* s32 = Make(2, 1, 1, 0x00FFFFFF);
  MEMIMG* d32 = Make(2, 1, 1, 0xAA000000);
  DrawMemImg(d32, s32, 0, 0, 0, nullptr);
  EXPECT_EQ(0x007F7F7Fu, Px(d32, 0, 0));  // the halving clears the fourth byte
}

TEST_F(SoftTest, AddAtFullStrengthMmxAndWordForms) {
  struct Case {
    int mmx, param;
    uint32_t expected;
  } cases[] = {{1, 255, 0x00020202}, {0, 255, 0x00000002}, {1, 254, 0x00010101}, {0, 254, 0x00010101}};
  SetMemImgBlendMode(2, 255);
  for (const Case& c : cases) {
    CpuFeatures.mmx = c.mmx;
    SetMemImgBlendMode(2, c.param);
    MEMIMG* src = Make(5, 1, 1, 0x00010101);
    MEMIMG* dst = Make(5, 1, 1, 0x00010101);
    DrawMemImg(dst, src, 0, 0, 0, nullptr);
    for (int x = 0; x < 5; x++) EXPECT_EQ(c.expected, Px(dst, x, 0)) << c.mmx << " " << c.param;
  }
  // 16 bits, two pixels per word: the first pixel's red carry lands in the
  // second pixel's lowest blue bit as well as saturating it.
  CpuFeatures.mmx = 1;
  SetMemImgBlendMode(2, 255);
  MEMIMG* src = Make(3, 1, 0, 0xF800);
  MEMIMG* dst = Make(3, 1, 0, 0xF800);
  DrawMemImg(dst, src, 0, 0, 0, nullptr);
  EXPECT_EQ(0xF800u, Px(dst, 0, 0));
  EXPECT_EQ(0xF801u, Px(dst, 1, 0));
  EXPECT_EQ(0xF800u, Px(dst, 2, 0));
}

TEST_F(SoftTest, SubtractAtFullStrength) {
  struct Case {
    int fmt, mmx;
    uint32_t s, d, expected;
  } cases[] = {
      {1, 1, 0x00FFFFFF, 0x00FFFFFF, 0x00000000},
      {1, 0, 0x00FFFFFF, 0x00FFFFFF, 0x00010100},
      {1, 1, 0x00102030, 0xFF808080, 0xFF706050},
      {1, 0, 0x00102030, 0xFF808080, 0x00716150},
  };
  SetMemImgBlendMode(3, 255);
  for (const Case& c : cases) {
    CpuFeatures.mmx = c.mmx;
    MEMIMG* src = Make(1, 1, c.fmt, c.s);
    MEMIMG* dst = Make(1, 1, c.fmt, c.d);
    DrawMemImg(dst, src, 0, 0, 0, nullptr);
    EXPECT_EQ(c.expected, Px(dst, 0, 0)) << std::hex << c.s << " from " << c.d << " mmx " << c.mmx;
    MEMIMG* ext = Make(2, 1, c.fmt, c.d);
    int rect[4] = {1, 0, 0, 1};  // mirrored: same pixel through the scaled member
    DrawExtendMemImg(ext, src, rect, 0, nullptr);
    EXPECT_EQ(c.expected, Px(ext, 0, 0));
  }
}

// An alpha source of one pixel with the given alpha over a grey target.
TEST_F(SoftTest, AlphaZeroUnderEachMode) {
  struct Case {
    int fmt, mode;
    bool changes;
    uint32_t expected;  // when changes
  } cases[] = {
      {1, 0, false, 0}, {1, 1, false, 0}, {1, 2, false, 0}, {1, 3, false, 0},
      {1, 10, false, 0}, {1, 11, false, 0}, {1, 4, true, 0x00000000},
      {0, 0, false, 0}, {0, 2, false, 0}, {0, 4, true, 0x0000}, {0, 11, false, 0},
  };
  for (const Case& c : cases) {
    for (int aux = 0; aux < 2; aux++) {
      MEMIMG* src = Make(1, 1, c.fmt, c.fmt ? 0x00FFFFFF : 0x0000FFFF, 0, 1, 0, aux);
      if (aux) {
        BASEIMAGE base{};
        SetARGB8ColorFormat(&base.format);
        uint32_t px = 0x00FFFFFF;
        base.width = base.height = 1;
        base.pitch = 4;
        base.pixels = &px;
        ASSERT_EQ(1, BaseImageToMemImg(&base, nullptr, src, 0, 0, 1, 1, 0, 0, 0));
        ASSERT_EQ(1, src->base->runTableValid);
      }
      uint32_t grey = c.fmt ? 0x00808080 : 0x8410;
      MEMIMG* dst = Make(1, 1, c.fmt, grey);
      SetMemImgBlendMode(c.mode, 128);
      DrawMemImg(dst, src, 0, 0, 1, nullptr);
      EXPECT_EQ(c.changes ? c.expected : grey, Px(dst, 0, 0))
          << "fmt " << c.fmt << " mode " << c.mode << " run table " << aux;
    }
  }
}

TEST_F(SoftTest, AlphaSourceWithTransOff) {
  // Stored: colour white, alpha 0x40.
  MEMIMG* src = Make(2, 2, 1, 0x40FFFFFF, 0, 1);
  MEMIMG* copy = Make(2, 2, 1, 0);
  DrawMemImg(copy, src, 0, 0, 0, nullptr);
  EXPECT_EQ(0x40FFFFFFu, Px(copy, 0, 0));  // copied as stored

  SetMemImgDrawBright(0xFEFEFE);
  MEMIMG* bright = Make(2, 2, 1, 0);
  DrawMemImg(bright, src, 0, 0, 0, nullptr);
  // s = 254 after bright; weighted by 0x40: 254 * 64 >> 8 = 63.
  EXPECT_EQ(0x003F3F3Fu, Px(bright, 0, 0));

  SetMemImgDrawBright(0xFFFFFF);
  MEMIMG* ext = Make(2, 2, 1, 0);
  int mirrored[4] = {2, 0, 0, 2};
  DrawExtendMemImg(ext, src, mirrored, 0, nullptr);
  EXPECT_EQ(0x003F3F3Fu, Px(ext, 0, 0));

  // 16-bit alpha layout: colour word, alpha in byte 2.
  MEMIMG* src16 = Make(1, 1, 0, 0x00FF0000 | 0xFFFF, 0, 1);
  MEMIMG* dst16 = Make(1, 1, 0, 0x1234);
  DrawMemImg(dst16, src16, 0, 0, 0, nullptr);
  EXPECT_EQ(0xFFFFu, Px(dst16, 0, 0));
}

TEST_F(SoftTest, KeyComparesAllFourBytes) {
  MEMIMG* src = Make(2, 1, 1, 0x00FF00FF, 0, 0, 0x00FF00FF);
  SetPx(src, 1, 0, 0x01FF00FF);
  MEMIMG* dst = Make(2, 1, 1, 0x00123456);
  DrawMemImg(dst, src, 0, 0, 1, nullptr);
  EXPECT_EQ(0x00123456u, Px(dst, 0, 0));
  EXPECT_EQ(0x01FF00FFu, Px(dst, 1, 0));
}

TEST_F(SoftTest, PaletteSourceAndKey) {
  MEMIMG* src = Make(3, 1, 1, 0, 1, 0, 2);
  uint32_t* pal = reinterpret_cast<uint32_t*>(src->base->palette);
  pal[0] = 0x00FF0000;
  pal[1] = 0x0000FF00;
  pal[2] = 0x000000FF;
  src->pixels[0] = 0;
  src->pixels[1] = 1;
  src->pixels[2] = 2;
  MEMIMG* dst = Make(3, 1, 1, 0x00111111);
  DrawMemImg(dst, src, 0, 0, 1, nullptr);
  EXPECT_EQ(0x00FF0000u, Px(dst, 0, 0));
  EXPECT_EQ(0x0000FF00u, Px(dst, 1, 0));
  EXPECT_EQ(0x00111111u, Px(dst, 2, 0));
}

TEST_F(SoftTest, TriangleNeverSamplesColumnWidth) {
  // Column w - 1 is marked; a column w would read the row's padding, which
  // is filled with a poison value.
  MEMIMG src{};
  ASSERT_EQ(0, CreateMemImg(&src, 4, 4, 32, 0, 1, 0, 0, 0, nullptr));
  std::memset(src.pixels, 0xEE, 32 * 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) SetPx(&src, x, y, x == 3 ? 0x00000003 : 0x00000001);
  MEMIMG* dst = Make(16, 16, 1);
  MemImgVertex v[3] = {{0, 0, 0, 0}, {12, 0, 4, 0}, {0, 12, 0, 4}};
  DrawTriangleMemImg(dst, &src, v, 0, nullptr, 0);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_NE(0xEEEEEEEEu, Px(dst, x, y));
  bool sawLast = false;
  for (int x = 0; x < 16; x++) sawLast |= Px(dst, x, 0) == 3;
  EXPECT_TRUE(sawLast);
  int quad[8] = {0, 0, 12, 0, 0, 12, 12, 12};
  DrawQuadMemImg(dst, &src, quad, 0, nullptr);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) EXPECT_NE(0xEEEEEEEEu, Px(dst, x, y));
  ReleaseMemImg(&src);
}

TEST_F(SoftTest, BlendImageWeighsAndMustCoverSource) {
  SetMemImgBlendGraphParam(128, 255);  // identity: t = blend byte
  MEMIMG* src = Make(2, 1, 1, 0x00FFFFFF);
  MEMIMG* blend = Make(2, 1, 2, 0);
  blend->pixels[0] = 0;
  blend->pixels[1] = 128;
  MEMIMG* dst = Make(2, 1, 1, 0);
  DrawMemImg(dst, src, 0, 0, 0, blend);
  EXPECT_EQ(0u, Px(dst, 0, 0));
  EXPECT_EQ(0x007F7F7Fu, Px(dst, 1, 0));  // 255 * 128 >> 8
  MEMIMG* small = Make(1, 1, 2, 255);
  MEMIMG* none = Make(2, 1, 1, 0);
  DrawMemImg(none, src, 0, 0, 0, small);
  EXPECT_TRUE(Changed(none, 0).empty());
}

TEST_F(SoftTest, PreconditionsDrawNothing) {
  MEMIMG* src16 = Make(2, 2, 0, 0xFFFF);
  MEMIMG* src32 = Make(2, 2, 1, 0xFFFFFF);
  MEMIMG* zero = Make(0, 2, 1);
  MEMIMG* dst = Make(4, 4, 1, 0x00123456);
  MEMIMG* palDst = Make(4, 4, 1, 0, 1);
  DrawMemImg(dst, src16, 0, 0, 0, nullptr);  // formats differ
  DrawMemImg(dst, zero, 0, 0, 0, nullptr);
  DrawMemImg(palDst, src32, 0, 0, 0, nullptr);
  for (int mode : {5, 6, 9, 12, 99, -1}) {
    SetMemImgBlendMode(mode, 200);
    DrawMemImg(dst, src32, 0, 0, 0, nullptr);
    DrawPixelMemImg(dst, 1, 1, 0);
  }
  for (int mode : {1, 2, 3}) {
    SetMemImgBlendMode(mode, 0);
    DrawMemImg(dst, src32, 0, 0, 0, nullptr);
    DrawFillBoxMemImg(dst, nullptr, 0);
  }
  EXPECT_TRUE(Changed(dst, 0x00123456).empty());
  EXPECT_TRUE(Changed(palDst, 0).empty());
}
