// Rasterizer geometry and the per-pixel blend arithmetic of the primitives.
#include <algorithm>
#include <map>

#include "engine/core/memory.h"
#include "tests/soft/soft_fixture.h"

using Points = std::vector<std::pair<int, int>>;

static Points Sorted(Points p) {
  std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return p;
}

TEST_F(SoftTest, LinePixels) {
  struct Case {
    int x1, y1, x2, y2;
    Points expected;
  } cases[] = {
      {10, 10, 13, 10, {{10, 10}, {11, 10}, {12, 10}}},
      {10, 10, 10, 10, {}},
      {0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}},
      {3, 0, 3, 3, {{3, 0}, {3, 1}, {3, 2}}},
      {4, 4, 0, 0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      // Clipped at the area's left edge: the line enters at x = 0.
      {-2, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      // Wholly outside.
      {-10, -10, -1, -1, {}},
  };
  for (const Case& c : cases) {
    for (int fmt = 0; fmt < 2; fmt++) {
      MEMIMG* m = Make(16, 16, fmt);
      DrawLineMemImg(m, c.x1, c.y1, c.x2, c.y2, 0xFFFF);
      EXPECT_EQ(Sorted(c.expected), Sorted(Changed(m, 0)))
          << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " format " << fmt;
    }
  }
}

// A small draw area: lines that pass a corner of it without touching it
// light nothing; lines through it keep the pixels they had.
TEST_F(SoftTest, LinesClippedToASmallArea) {
  struct Case {
    int x1, y1, x2, y2;
    Points expected;
  } cases[] = {
      // Right of the area: the clipper's end points both land inside it.
      {53, 4, 10, 40, {}},
      {10, 40, 53, 4, {}},
      // Below and left of it.
      {10, 6, 30, 30, {}},
      // Through it, from outside on both sides.
      {15, 5, 25, 5, {{20, 5}, {21, 5}, {22, 5}}},
      {20, 0, 23, 9, {{21, 3}, {21, 4}, {21, 5}, {21, 6}}},
  };
  for (const Case& c : cases) {
    for (int fmt = 0; fmt < 2; fmt++) {
      MEMIMG* m = Make(64, 48, fmt);
      SetArea(20, 3, 23, 7);
      DrawLineMemImg(m, c.x1, c.y1, c.x2, c.y2, 0xFFFF);
      EXPECT_EQ(Sorted(c.expected), Sorted(Changed(m, 0)))
          << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " format " << fmt;
    }
  }
}

TEST_F(SoftTest, RectangleOutlineBlendsEachBorderPixelOnce) {
  MEMIMG* m = Make(8, 8, 1, 0x00000000);
  SetMemImgBlendMode(2, 255);
  int x1 = 0, y1 = 0, x2 = 4, y2 = 3;
  MemImgLine lines[4] = {{x1, y1, x2 - 1, y1, 0x101010, 255},
                         {x2 - 1, y1, x2 - 1, y2 - 1, 0x101010, 255},
                         {x2 - 1, y2 - 1, x1, y2 - 1, 0x101010, 255},
                         {x1, y2 - 1, x1, y1, 0x101010, 255}};
  DrawLineSetMemImg(m, lines, 4);
  Points border = Changed(m, 0);
  EXPECT_EQ(10u, border.size());
  for (auto [x, y] : border) EXPECT_EQ(0x101010u, Px(m, x, y)) << x << "," << y;
}

TEST_F(SoftTest, FillBoxCornersAndEdges) {
  MEMIMG* a = Make(10, 10, 0);
  MEMIMG* b = Make(10, 10, 0);
  int fwd[4] = {2, 3, 7, 6}, rev[4] = {7, 6, 2, 3}, flat[4] = {4, 1, 4, 9};
  DrawFillBoxMemImg(a, fwd, 0x1234);
  DrawFillBoxMemImg(b, rev, 0x1234);
  EXPECT_EQ(15u, Changed(a, 0).size());
  EXPECT_EQ(Changed(a, 0), Changed(b, 0));
  MEMIMG* c = Make(10, 10, 0);
  DrawFillBoxMemImg(c, flat, 0x1234);
  EXPECT_TRUE(Changed(c, 0).empty());
}

TEST_F(SoftTest, PixelOnAreaEdgeIsNotDrawn) {
  MEMIMG* m = Make(10, 10, 1);
  SetArea(2, 2, 5, 5);
  DrawPixelMemImg(m, 5, 3, 0xFF);
  DrawPixelMemImg(m, 3, 5, 0xFF);
  DrawPixelMemImg(m, 1, 3, 0xFF);
  EXPECT_TRUE(Changed(m, 0).empty());
  DrawPixelMemImg(m, 4, 4, 0xFF);
  DrawPixelMemImg(m, 2, 2, 0xFF);
  EXPECT_EQ(2u, Changed(m, 0).size());
}

// One blended pixel: mode, parameter, colour and destination in, pixel out.
TEST_F(SoftTest, BlendRecipes) {
  struct Case {
    int fmt, mode, param;
    uint32_t color, dst, expected;
  } cases[] = {
      // Parameter shortcuts.
      {1, 1, 0, 0xFFFFFF, 0x123456, 0x123456},
      {1, 1, 255, 0xFFFFFF, 0x123456, 0xFFFFFF},
      {0, 1, 255, 0xF81F, 0x1234, 0xF81F},
      {1, 10, 0, 0xFFFFFF, 0x123456, 0x123456},
      {1, 11, 0, 0x808080, 0x123456, 0x123456},
      {0, 10, 0, 0xFFFF, 0x1234, 0x1234},
      {0, 11, 0, 0x8410, 0x1234, 0x1234},
      {1, 2, 0, 0xFFFFFF, 0x123456, 0x123456},
      // 16-bit add and subtract at full strength.
      {0, 2, 255, 0xFFFF, 0x0000, 0xFFFF},
      {0, 2, 255, 0xFFFF, 0x1234, 0xFFFF},
      {0, 2, 255, 0xFFFF, 0xFFFF, 0xFFFF},
      {0, 3, 255, 0xFFFF, 0x0000, 0x0000},
      {0, 3, 255, 0xFFFF, 0xFFFF, 0x0800},
      // 32-bit add and subtract at full strength.
      {1, 3, 255, 0xFFFFFF, 0x000000, 0x000000},
      {1, 3, 255, 0xFFFFFF, 0xFFFFFF, 0x010100},
      {1, 2, 255, 0xFFFFFF, 0xFFFFFF, 0x01FFFFFF},
      {1, 2, 255, 0x010101, 0x010101, 0x010102},
      // Alpha at 128: (c - d) * 128 + d * 256 >> 8 per byte; byte 3 kept.
      {1, 1, 128, 0xFFFFFF, 0xAA000000, 0xAA7F7F7F},
      // 16-bit alpha through the difference table: 31 * 128 / 255 = 15.
      {0, 1, 128, 0xF800, 0x0000, 15 << 11},
      // Multiply: 32-bit c * d >> 8, 16-bit per field.
      {1, 4, 0, 0x808080, 0x40FF40, 0x207F20},
      {0, 4, 7, 0xFFFF, 0xFFFF, (30 << 11) | (62 << 5) | 30},
      // Invert at full strength: (255 - c) * 255 >> 8 over black.
      {1, 10, 255, 0x00FF10, 0x000000, 0xFE00EE},
      // Multiply-alpha at full strength: (c * d >> 8) & 0xFF.
      {1, 11, 255, 0xFFFFFF, 0x804020, 0x7F3F1F},
  };
  for (const Case& c : cases) {
    MEMIMG* m = Make(2, 1, c.fmt, c.dst);
    SetMemImgBlendMode(c.mode, c.param);
    DrawPixelMemImg(m, 0, 0, c.color);
    EXPECT_EQ(c.expected, Px(m, 0, 0)) << "fmt " << c.fmt << " mode " << c.mode << " P "
                                       << c.param << " C " << std::hex << c.color << " D "
                                       << c.dst;
    EXPECT_EQ(c.dst & (c.fmt ? 0xFFFFFFFFu : 0xFFFFu), Px(m, 1, 0));
  }
}

TEST_F(SoftTest, BrightScalesPrimitiveColour) {
  MEMIMG* m = Make(4, 1, 1);
  SetMemImgDrawBright(0x808080);
  DrawPixelMemImg(m, 0, 0, 0xFFFFFF);
  EXPECT_EQ(0x7F7F7Fu, Px(m, 0, 0));
  // The solid triangle maps channels through the multiplication table:
  // 255 * 128 / 255 = 128.
  MemImgVertex v[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
  MEMIMG* t = Make(4, 4, 1);
  DrawTriangleMemImg(t, nullptr, v, 0, nullptr, 0xFFFFFF);
  EXPECT_EQ(0x808080u, Px(t, 0, 0));
}

// Spans of a filled shape: row -> (first x, last x).
static std::map<int, std::pair<int, int>> Spans(const MEMIMG* m) {
  std::map<int, std::pair<int, int>> out;
  for (int y = 0; y < m->height; y++)
    for (int x = 0; x < m->width; x++) {
      uint32_t v = 0;
      std::memcpy(&v, m->pixels + size_t(y) * m->base->pitch + 4 * size_t(x), 4);
      if (!v) continue;
      auto it = out.find(y);
      if (it == out.end())
        out[y] = {x, x};
      else
        it->second.second = x;
    }
  return out;
}

TEST_F(SoftTest, CircleSpans) {
  MEMIMG* m = Make(32, 32, 1);
  DrawCircleMemImg(m, 10, 10, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Points({{10, 10}}), Changed(m, 0));

  m = Make(32, 32, 1);
  DrawCircleMemImg(m, 10, 10, 1, 0xFFFFFF, 1);
  EXPECT_EQ(Sorted({{10, 9}, {9, 10}, {10, 10}, {11, 10}, {10, 11}}), Sorted(Changed(m, 0)));

  m = Make(32, 32, 1);
  DrawCircleMemImg(m, 15, 15, 10, 0xFFFFFF, 1);
  auto spans = Spans(m);
  EXPECT_EQ(std::make_pair(15, 15), spans[5]);
  EXPECT_EQ(std::make_pair(15, 15), spans[25]);
  EXPECT_EQ(std::make_pair(5, 25), spans[15]);
  EXPECT_EQ(21u, spans.size());

  m = Make(32, 32, 1);
  DrawCircleMemImg(m, 15, 15, 10, 0xFFFFFF, 0);
  int top = 0, bottom = 0;
  for (auto [x, y] : Changed(m, 0)) {
    top += y == 5;
    bottom += y == 25;
  }
  EXPECT_EQ(7, top);
  EXPECT_EQ(7, bottom);
}

TEST_F(SoftTest, OutlineCirclePointsBlendOncePerListing) {
  // Radius 0 lists the centre four times: under add it receives four adds.
  MEMIMG* m = Make(8, 8, 1);
  SetMemImgBlendMode(2, 255);
  DrawCircleMemImg(m, 4, 4, 0, 0x000010, 0);
  EXPECT_EQ(0x000040u, Px(m, 4, 4));
  EXPECT_EQ(1u, Changed(m, 0).size());
}

// A tall ellipse's stepping runs past its y radius (radii 1 and 20 reach
// row offset 28): a draw area that holds only those rows still shows them,
// exactly as they look with the whole image as the area.
TEST_F(SoftTest, TallEllipseRowsBeyondItsRadiusDoNotDependOnTheDrawArea) {
  for (int fill : {1, 0}) {
    SetArea(0, 0, 16, 40);
    MEMIMG* whole = Make(16, 40, 1);
    DrawOvalMemImg(whole, 8, 2, 1, 20, 0xFFFFFF, fill);
    std::vector<std::pair<int, int>> expected;
    for (auto xy : Changed(whole, 0))
      if (xy.second >= 23) expected.push_back(xy);
    ASSERT_FALSE(expected.empty()) << "fill " << fill;
    SetArea(0, 23, 16, 40);   // misses the box of the y radius (rows -18..22)
    MEMIMG* part = Make(16, 40, 1);
    DrawOvalMemImg(part, 8, 2, 1, 20, 0xFFFFFF, fill);
    EXPECT_EQ(expected, Changed(part, 0)) << "fill " << fill;
  }
}

TEST_F(SoftTest, EllipseSpans) {
  struct Case {
    int rx, ry;
    std::vector<int> halfWidths;  // rows cy - ry .. cy + ry
  } cases[] = {{4, 2, {1, 3, 4, 3, 1}}, {3, 1, {0, 3, 0}}};
  for (const Case& c : cases) {
    MEMIMG* m = Make(32, 32, 1);
    DrawOvalMemImg(m, 15, 15, c.rx, c.ry, 0xFFFFFF, 1);
    auto spans = Spans(m);
    ASSERT_EQ(c.halfWidths.size(), spans.size()) << c.rx << "x" << c.ry;
    for (int i = 0; i < int(c.halfWidths.size()); i++) {
      int row = 15 - c.ry + i, h = c.halfWidths[i];
      EXPECT_EQ(std::make_pair(15 - h, 15 + h), spans[row]) << c.rx << "x" << c.ry << " row " << row;
    }
  }
  MEMIMG* m = Make(8, 8, 1);
  DrawOvalMemImg(m, 4, 4, 0, 3, 0xFFFFFF, 1);
  DrawOvalMemImg(m, 4, 4, 3, 0, 0xFFFFFF, 0);
  EXPECT_TRUE(Changed(m, 0).empty());
}

TEST_F(SoftTest, TriangleSpans) {
  MEMIMG* m = Make(16, 16, 1);
  MemImgVertex flat[3] = {{0, 5, 0, 0}, {8, 5, 0, 0}, {3, 5, 0, 0}};
  DrawTriangleMemImg(m, nullptr, flat, 0, nullptr, 0xFFFFFF);
  EXPECT_TRUE(Changed(m, 0).empty());

  MemImgVertex v[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
  DrawTriangleMemImg(m, nullptr, v, 0, nullptr, 0xFFFFFF);
  auto spans = Spans(m);
  std::map<int, std::pair<int, int>> expected = {{0, {0, 4}}, {1, {0, 3}}, {2, {0, 2}}, {3, {0, 1}}};
  EXPECT_EQ(expected, spans);

  // The bottom vertex's row is never drawn.
  MEMIMG* thin = Make(16, 16, 1);
  MemImgVertex one[3] = {{0, 0, 0, 0}, {6, 1, 0, 0}, {3, 0, 0, 0}};
  DrawTriangleMemImg(thin, nullptr, one, 0, nullptr, 0xFFFFFF);
  std::map<int, std::pair<int, int>> top = {{0, {0, 3}}};
  EXPECT_EQ(top, Spans(thin));
}

TEST_F(SoftTest, ViewBounds) {
  MEMIMG* parent = Make(10, 8, 1);
  MEMIMG view{};
  CreateMemImgView(&view, parent, 6, 0, 4, 8);
  EXPECT_EQ(1, IsMemImgValid(&view));
  EXPECT_EQ(parent->pixels + 24, view.pixels);
  EXPECT_EQ(2, parent->base->refCount);
  ReleaseMemImg(&view);

  MEMIMG untouched{};
  untouched.width = 77;
  CreateMemImgView(&untouched, parent, 6, 0, 5, 8);
  EXPECT_EQ(0, IsMemImgValid(&untouched));
  EXPECT_EQ(77, untouched.width);
  CreateMemImgView(&untouched, parent, 0, 1, 10, 8);
  CreateMemImgView(&untouched, parent, -1, 0, 2, 2);
  EXPECT_EQ(77, untouched.width);
  EXPECT_EQ(1, parent->base->refCount);
}

TEST_F(SoftTest, ReleasingViewKeepsStoreUntilLastHeader) {
  int before = GetAllocCount();
  MEMIMG parent{}, view{};
  ASSERT_EQ(0, CreateMemImg(&parent, 8, 8, -1, 0, 1, 0, 1, 1, nullptr));
  EXPECT_NE(nullptr, parent.premultiplied);
  EXPECT_NE(nullptr, parent.base->runTable);
  CreateMemImgView(&view, &parent, 1, 1, 2, 2);
  ReleaseMemImg(&view);
  EXPECT_EQ(nullptr, view.base);
  EXPECT_EQ(1, parent.base->refCount);
  parent.pixels[0] = 1;  // still alive
  ReleaseMemImg(&parent);
  EXPECT_EQ(before, GetAllocCount());
  ReleaseMemImg(&parent);  // a header no longer ready releases nothing
  EXPECT_EQ(before, GetAllocCount());
}

TEST_F(SoftTest, CreationRulesAndPitch) {
  struct Case {
    int w, format, palette, alpha, pitch;
    int expectedPitch, expectedShift, palFlag, alphaFlag;
  } cases[] = {
      {10, 0, 0, 0, -1, 32, 5, 0, 0},    // 20 bytes -> 32, and 20 rounds up to 32
      {16, 1, 0, 0, -1, 64, 6, 0, 0},
      {10, 1, 0, 0, -1, 48, -1, 0, 0},   // 40 -> 48, not a power of two
      {7, 0, 1, 1, -1, 16, -1, 1, 0},    // palette clears alpha; 7 -> 16, power 8
      {3, 0, 0, 1, -1, 16, 4, 0, 1},     // 12 bytes -> 16
      {5, 2, 1, 1, -1, 16, -1, 0, 0},    // format 2 clears both flags
      {8, 1, 0, 0, 64, 64, 6, 0, 0},     // a given pitch is its own power test
  };
  for (const Case& c : cases) {
    MEMIMG m{};
    ASSERT_EQ(0, CreateMemImg(&m, c.w, 2, c.pitch, 0, c.format, c.palette, c.alpha, 0, nullptr));
    EXPECT_EQ(c.expectedPitch, m.base->pitch) << c.w << " " << c.format;
    EXPECT_EQ(c.expectedShift, m.base->pitchShift) << c.w << " " << c.format;
    EXPECT_EQ(c.palFlag, m.base->paletteFlag);
    EXPECT_EQ(c.alphaFlag, m.base->alphaFlag);
    EXPECT_EQ(-1, CreateMemImg(&m, c.w, 2, -1, 0, c.format, 0, 0, 0, nullptr));  // already ready
    ReleaseMemImg(&m);
  }
  MEMIMG bad{};
  EXPECT_EQ(-1, CreateMemImg(&bad, 100, 100, 8, 0, 1, 0, 0, 0, nullptr));  // pitch below a row
  EXPECT_EQ(-1, CreateMemImg(&bad, 1 << 30, 1 << 30, -1, 0, 1, 0, 0, 0, nullptr));
  EXPECT_EQ(-1, CreateMemImg(&bad, 4, 4, -1, 0, 9, 0, 0, 0, nullptr));
  ReleaseMemImg(&bad);
  EXPECT_EQ(nullptr, GetMemImgColorFormat(4, 0, 0));
}

TEST_F(SoftTest, FillClampsAndBlendThreshold) {
  MEMIMG* m = Make(4, 4, 0, 0);
  int rect[4] = {-5, 2, 100, 100};
  FillMemImg(m, rect, 0xABCD);
  EXPECT_EQ(8u, Changed(m, 0).size());
  EXPECT_EQ(0xABCDu, Px(m, 3, 3));

  // border 128, range 0: r = 1, k = 65536, off = 256 - 128 * 65792 / 256.
  SetMemImgBlendGraphParam(128, 0);
  EXPECT_EQ(0, SoftDrawState.blendThreshold[127]);
  EXPECT_EQ(255, SoftDrawState.blendThreshold[129]);
  EXPECT_EQ(128, SoftDrawState.blendThreshold[128]);
  // border 128, range 255: the identity ramp; border 0 lets everything through.
  SetMemImgBlendGraphParam(128, 255);
  for (int i = 0; i < 256; i++) EXPECT_EQ(i, SoftDrawState.blendThreshold[i]);
  SetMemImgBlendGraphParam(0, 255);
  EXPECT_EQ(255, SoftDrawState.blendThreshold[0]);
  SetMemImgBlendGraphParam(10, -7);  // a negative range neither divides by zero nor crashes
}

TEST_F(SoftTest, Tables) {
  EXPECT_EQ(-128, BlendDiffTable[128][0]);     // 128 * -255 / 255
  EXPECT_EQ(-63, BlendDiffTable[128][255 - 126]);  // 128 * -126 / 255 = -63.2
  EXPECT_EQ(0, BlendDiffTable[254][255 - 1]);  // 254 * -1 / 255 truncates to 0
  EXPECT_EQ(0, BlendMulTable[254][1]);
  EXPECT_EQ(255, BlendMulTable[255][255]);
  EXPECT_EQ(31, BlendLerp6Table[63][31][0]);
  EXPECT_EQ(30, BlendLerp6Table[62][31][0]);   // 62 * 31 / 63 = 30.5
}
