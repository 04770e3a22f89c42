// The public shapes on both screen depths: exact pixel rules, bad input,
// and one golden picture per depth of every shape in every blend mode.
#include "graphics_fixture.h"

namespace {

// Drops the top byte of a 32-bit pixel so only the colour is compared.
uint32_t Rgb(int x, int y) { return ScreenRaw(x, y) & 0xFFFFFF; }

TEST(Primitives, RectangleOutlineStaysInsideItsCorners) {
  GraphicsOn on(32);
  // The right and bottom edges are excluded, so the outline covers x and y 10..19.
  DrawRect(10, 10, 20, 20, MakeColor(255, 255, 255), 0);
  struct Row {
    int x, y;
    bool lit;
  } rows[] = {{10, 10, true},  {19, 10, true},  {10, 19, true},  {19, 19, true},
              {15, 10, true},  {10, 15, true},  {15, 15, false}, {20, 10, false},
              {10, 20, false}, {20, 20, false}, {9, 9, false}};
  for (const Row& r : rows) EXPECT_EQ(Rgb(r.x, r.y) != 0, r.lit) << r.x << "," << r.y;
}

TEST(Primitives, OutlineCornersBlendOnceUnderAdd) {
  GraphicsOn on(32);
  SetBlendMode(BLEND_ADD, 255);
  // A 4 x 3 outline lights 4 * 3 - 2 = 10 pixels; each holding 0x0A0A0A shows that no corner was
  // added twice.
  DrawRect(0, 0, 4, 3, MakeColor(10, 10, 10), 0);
  int lit = 0;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      if (Rgb(x, y)) {
        ++lit;
        EXPECT_EQ(Rgb(x, y), 0x0A0A0Au) << x << "," << y;
      }
    }
  EXPECT_EQ(lit, 10);
}

TEST(Primitives, CircleOfRadiusZeroIsOnePixel) {
  for (int fill : {0, 1}) {
    GraphicsOn on(32);
    DrawCircleShape(50, 50, 0, MakeColor(255, 255, 255), fill);
    EXPECT_NE(Rgb(50, 50), 0u);
    EXPECT_EQ(Rgb(49, 50) | Rgb(51, 50) | Rgb(50, 49) | Rgb(50, 51), 0u);
  }
  // Listed four times as an outline, the point is added four times.
  GraphicsOn on(32);
  SetBlendMode(BLEND_ADD, 255);
  DrawCircleShape(50, 50, 0, MakeColor(10, 10, 10), 0);
  // The outline plots a radius-0 point four times under add: 4 * 10 = 40 = 0x28.
  EXPECT_EQ(Rgb(50, 50), 0x282828u);
  DrawCircleShape(60, 60, 0, MakeColor(10, 10, 10), 1);
  // Filled, the same point is added once.
  EXPECT_EQ(Rgb(60, 60), 0x0A0A0Au);
}

TEST(Primitives, ThickVerticalLineIsACentredBox) {
  GraphicsOn on(16);
  // A width 3 vertical line covers x 19..21, and its end y 30 is excluded.
  DrawLineSeg(20, 10, 20, 30, MakeColor(255, 255, 255), 3);
  for (int x = 17; x <= 23; ++x)
    EXPECT_EQ(ScreenRaw(x, 15) != 0, x >= 19 && x <= 21) << x;
  EXPECT_EQ(ScreenRaw(20, 30), 0u);
  // Width 5 horizontally covers y 48..52 around y 50.
  DrawLineSeg(100, 50, 140, 50, MakeColor(255, 255, 255), 5);   // horizontal, odd
  EXPECT_NE(ScreenRaw(120, 48), 0u);
  EXPECT_NE(ScreenRaw(120, 52), 0u);
  EXPECT_EQ(ScreenRaw(120, 53), 0u);
  EXPECT_EQ(ScreenRaw(120, 47), 0u);
}

TEST(Primitives, BlendNoneIsOpaqueAndAlphaZeroInvisible) {
  for (int bits : {16, 32}) {
    GraphicsOn on(bits);
    DrawRect(0, 0, 10, 10, MakeColor(0, 0, 255), 1);
    // Under BLEND_NONE, parameter 3 is ignored and the red covers fully.
    SetBlendMode(BLEND_NONE, 3);
    DrawRect(0, 0, 5, 5, MakeColor(255, 0, 0), 1);
    // On a 16-bit screen only the low 16 bits of the colour value are compared.
    EXPECT_EQ(ScreenRaw(1, 1), MakeColor(255, 0, 0) & (bits == 16 ? 0xFFFF : 0xFFFFFFFF));
    // Alpha 0 must leave the blue untouched for every shape.
    SetBlendMode(BLEND_ALPHA, 0);
    DrawRect(5, 5, 10, 10, MakeColor(255, 0, 0), 1);
    DrawCircleShape(7, 7, 2, MakeColor(255, 0, 0), 1);
    DrawLineSeg(5, 9, 10, 9, MakeColor(255, 0, 0), 1);
    EXPECT_EQ(ScreenRaw(7, 7), MakeColor(0, 0, 255) & (bits == 16 ? 0xFFFF : 0xFFFFFFFF));
  }
}

TEST(Primitives, SoftwareSkipsTheModesItCannotDraw) {
  GraphicsOn on(32);
  // Modes 5 to 9 and 12 to 16, plus out-of-range values, are each expected to leave pixel (1, 1)
  // black for every shape.
  for (int mode : {5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 1000, -1}) {
    SetBlendMode(mode, 200);
    DrawRect(0, 0, 10, 10, MakeColor(255, 255, 255), 1);
    DrawLineSeg(0, 0, 10, 10, MakeColor(255, 255, 255), 1);
    DrawLineSeg(0, 0, 10, 10, MakeColor(255, 255, 255), 4);
    DrawCircleShape(5, 5, 3, MakeColor(255, 255, 255), 1);
    DrawTriangleShape(0, 0, 9, 0, 0, 9, MakeColor(255, 255, 255), 1);
    EXPECT_EQ(Rgb(1, 1), 0u) << mode;
  }
}

// Far-out and degenerate input draws what fits (or nothing) and never
// touches memory outside the target (the sanitizer run watches that).
TEST(Primitives, BadGeometryIsHarmless) {
  for (int bits : {16, 32}) {
    GraphicsOn on(bits);
    unsigned c = MakeColor(255, 255, 255);
    // These values sit near the int limits; big - small is 0xFFFFFFE0, which does not fit in an
    // int.
    const int big = 0x7FFFFFF0, small = -0x7FFFFFF0;
    DrawRect(0, 0, 1, 1, c, 1);
    // White is read back as this depth stores it, so later checks work on both depths.
    const uint32_t white = ScreenRaw(0, 0);
    ASSERT_NE(white, 0u);
    // The box over the whole number range covers exactly the whole screen.
    ClearScreen(nullptr);
    EXPECT_EQ(DrawRect(small, small, big, big, c, 1), 0);
    int unlit = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) unlit += ScreenRaw(x, y) != white;
    EXPECT_EQ(unlit, 0) << bits << "-bit";
    // Reversed corners are accepted with 0.
    EXPECT_EQ(DrawRect(big, big, small, small, c, 0), 0);
    ClearScreen(nullptr);
    EXPECT_EQ(DrawRect(5000, 5000, 6000, 6000, c, 1), 0);
    EXPECT_EQ(DrawLineSeg(small, small, big, big, c, 1), 0);
    // The diagonal through the whole range crosses the screen on x = y.
    for (int i : {0, 100, 479}) EXPECT_EQ(ScreenRaw(i, i), white) << bits << "-bit, " << i;
    // (100, 102) lies off the x = y diagonal and stays black.
    EXPECT_EQ(Rgb(100, 102), 0u) << bits << "-bit";
    EXPECT_EQ(Rgb(600, 10), 0u) << bits << "-bit";
    EXPECT_EQ(DrawLineSeg(-100000, 5, 100000, 7, c, 9), 0);
    // A zero-length thick line is accepted with 0.
    EXPECT_EQ(DrawLineSeg(3, 3, 3, 3, c, 6), 0);
    // A negative radius, a far-off centre and a huge outline radius all return 0.
    EXPECT_EQ(DrawCircleShape(320, 240, -5, c, 1), 0);
    EXPECT_EQ(DrawCircleShape(-100000, -100000, 10, c, 1), 0);
    EXPECT_EQ(DrawCircleShape(320, 240, 20000, c, 0), 0);
    // A collinear triangle and one with all three corners on a single point return 0.
    EXPECT_EQ(DrawTriangleShape(0, 0, 10, 0, 20, 0, c, 1), 0);
    EXPECT_EQ(DrawTriangleShape(5, 5, 5, 5, 5, 5, c, 0), 0);
    EXPECT_EQ(DrawTriangleShape(-50000, -50000, 50000, 100, 100, 50000, c, 1), 0);
    // Width zero (10 to 10) makes the area empty.
    SetDrawArea(10, 10, 10, 300);   // empty area: everything returns 0, draws nothing
    ClearScreen(nullptr);
    EXPECT_EQ(DrawRect(0, 0, 640, 480, c, 1), 0);
    EXPECT_EQ(DrawCircleShape(10, 10, 5, c, 1), 0);
    EXPECT_EQ(Rgb(10, 10), 0u);
  }
}

TEST(Primitives, ShapesClipToTheDrawArea) {
  GraphicsOn on(16);
  // The area covers x and y 10..19.
  SetDrawArea(10, 10, 20, 20);
  DrawRect(0, 0, 640, 480, MakeColor(255, 255, 255), 1);
  DrawCircleShape(20, 20, 30, MakeColor(255, 255, 255), 0);
  DrawLineSeg(0, 15, 600, 15, MakeColor(255, 255, 255), 1);
  EXPECT_NE(ScreenRaw(10, 10), 0u);
  EXPECT_NE(ScreenRaw(19, 19), 0u);
  // x 20 is the area's excluded right edge; x 9 and y 9 lie just outside its left and top.
  EXPECT_EQ(ScreenRaw(20, 15), 0u);
  EXPECT_EQ(ScreenRaw(9, 15), 0u);
  EXPECT_EQ(ScreenRaw(15, 9), 0u);
}

// 16 cells, one per blend mode, each with a striped backdrop and every
// shape drawn at parameter 160 with a half-bright colour change in the
// second row of shapes.
void DrawModeSheet() {
  for (int mode = 0; mode < 16; ++mode) {
    // A 4 x 4 grid of 160 x 120 cells fills 640 x 480; for example, mode 6 is at (320, 120).
    int ox = (mode % 4) * 160, oy = (mode / 4) * 120;
    SetBlendMode(BLEND_NONE, 0);
    SetDrawBright(255, 255, 255);
    // Eight 20-pixel stripes; stripe 7 is MakeColor(224, 31, 230).
    for (int i = 0; i < 8; ++i)
      DrawRect(ox + i * 20, oy, ox + i * 20 + 20, oy + 120,
               MakeColor(i * 32, 255 - i * 32, (i & 1) * 200 + 30), 1);
    // The 2-pixel inset keeps the shapes from drawing onto neighbouring cells.
    SetDrawArea(ox + 2, oy + 2, ox + 158, oy + 118);
    SetBlendMode(mode, 160);
    unsigned a = MakeColor(250, 200, 40), b = MakeColor(40, 120, 250);
    DrawRect(ox + 6, oy + 6, ox + 46, oy + 36, a, 1);
    DrawRect(ox + 50, oy + 6, ox + 90, oy + 36, b, 0);
    DrawCircleShape(ox + 115, oy + 22, 16, a, 1);
    DrawCircleShape(ox + 145, oy + 22, 11, b, 0);
    DrawTriangleShape(ox + 6, oy + 80, ox + 40, oy + 44, ox + 60, oy + 90, b, 1);
    DrawTriangleShape(ox + 66, oy + 46, ox + 100, oy + 90, ox + 62, oy + 84, a, 0);
    DrawLineSeg(ox + 104, oy + 46, ox + 150, oy + 70, a, 1);
    DrawLineSeg(ox + 104, oy + 60, ox + 150, oy + 90, b, 5);
    DrawLineSeg(ox + 130, oy + 44, ox + 130, oy + 112, a, 3);
    // Shapes from here on use red brightness 128, green 255 and blue 64.
    SetDrawBright(128, 255, 64);
    DrawRect(ox + 6, oy + 94, ox + 60, oy + 114, a, 1);
    DrawCircleShape(ox + 80, oy + 104, 9, b, 1);
    DrawCircleShape(ox + 200, oy + 104, 60, a, 0);   // leaves the cell: clipped
    // The full area is restored before the next cell's backdrop is drawn.
    SetDrawArea(0, 0, 640, 480);
  }
  // Default blend and brightness are restored so later drawing is unaffected.
  SetBlendMode(BLEND_NONE, 0);
  SetDrawBright(255, 255, 255);
}

TEST(Primitives, GoldenSheetOfEveryMode) {
  for (int bits : {16, 32}) {
    GraphicsOn on(bits);
    DrawModeSheet();
    // The headless presented-frame record is cleared before the flip.
    HeadlessForgetPresentedFrame();
    ASSERT_EQ(FlipScreen(), 0);
    // Each depth is compared with its own golden picture.
    ExpectGolden(PresentedFrame(), bits == 16 ? "modes16" : "modes32");
  }
}

}  // namespace
