// The device against the software renderer where the device keeps state of
// its own: the viewport a new render target brings, outline circles, the
// blend modes without factors, the window's colour depth, and a device
// re-creation that ends on the software renderer. Runs on an EGL context
// (Mesa's software rasterizer); skips where no GL context can be made.
#include <functional>
#include <string>

#include "engine/font/font.h"
#include "engine/graphics/device.h"
#include "engine/graphics/graphhandle.h"
#include "engine/graphics/hwscreen.h"
#include "engine/soft/memimg.h"
#include "gpu_engine_fixture.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kArea[4] = {200, 150, 300, 250};

// Every primitive the device clips only through its viewport, and two it
// clips itself, each reaching far beyond the draw area.
void DrawAcrossTheArea() {
  const unsigned c = MakeColor(255, 255, 255);
  DrawLineSeg(0, 0, 639, 479, c, 1);
  DrawLineSeg(0, 200, 639, 200, c, 1);
  DrawLineSeg(250, 0, 250, 479, c, 1);
  DrawTriangleShape(10, 10, 600, 200, 100, 470, c, 0);
  DrawTriangleShape(250, 10, 630, 300, 150, 460, c, 1);
  DrawRect(50, 50, 500, 400, c, 0);
  DrawRect(150, 100, 350, 300, c, 0);
  DrawLineSeg(0, 479, 639, 0, c, 6);
  DrawLineSeg(280, 0, 280, 479, c, 3);
  DrawRect(0, 240, 640, 245, c, 1);
  DrawCircleShape(250, 200, 120, c, 0);
  DrawCircleShape(250, 200, 40, c, 1);
}

// Lit pixels inside and outside the draw area.
void CountLit(const RgbImage& img, int* inside, int* outside) {
  *inside = *outside = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      if (At(img, x, y) == 0) continue;
      const bool in = x >= kArea[0] && x < kArea[2] && y >= kArea[1] && y < kArea[3];
      ++*(in ? inside : outside);
    }
}

// A change of render target resets the device's viewport to the whole new
// target; the draw area has to reach the device again even when it is the
// same rectangle as before.
TEST(GpuClip, DrawAreaHoldsAcrossEveryChangeOfRenderTarget) {
  struct Case {
    const char* what;
    int windowed;
    // Changes the target after the area was set; the target to read.
    std::function<int()> change;
  };
  const Case cases[] = {
      {"an image of the screen's size, then the back screen again", 1,
       [] {
         const int img = MakeDrawableImage(640, 480, 0);
         EXPECT_EQ(SelectDrawScreen(img), 0);
         EXPECT_EQ(SelectDrawScreen(TARGET_BACK), 0);
         return TARGET_BACK;
       }},
      {"drawing into an image of the screen's size", 1,
       [] {
         const int img = MakeDrawableImage(640, 480, 0);
         EXPECT_EQ(SelectDrawScreen(img), 0);
         return img;
       }},
      {"the target deleted: the front screen takes over", 1,
       [] {
         const int img = MakeDrawableImage(640, 480, 0);
         EXPECT_EQ(SelectDrawScreen(img), 0);
         DeleteImage(img);
         EXPECT_EQ(GetDrawScreen(), TARGET_FRONT);
         return TARGET_BACK;
       }},
      {"full screen: the kept back buffer becomes the target", 0,
       [] {
         FlipScreenKeepBack();
         EXPECT_NE(DeviceObjects.SubBackBuffer, nullptr);
         return TARGET_BACK;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GpuOn on(32, 640, 480, 0, c.windowed);
    REQUIRE_GPU(on);
    ASSERT_EQ(SetDrawArea(kArea[0], kArea[1], kArea[2], kArea[3]), 0);
    const int target = c.change();
    EXPECT_EQ(DrawState.DrawArea[0], kArea[0]);
    DrawAcrossTheArea();
    int inside = 0, outside = 0;
    CountLit(ReadBack(target), &inside, &outside);
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(outside, 0);
  }
}

// The four axis points of an outline circle are their own mirror images:
// each is blended once, and the centre of a circle of radius 0 four times,
// on both renderers.
TEST(GpuCircle, OutlinePointsBlendAsOftenAsOnTheSoftwareRenderer) {
  const int radii[] = {0, 1, 2, 5, 17};
  auto scene = [&radii] {
    SetBlendMode(BLEND_ADD, 255);
    int x = 30;
    for (int r : radii) {
      DrawCircleShape(x, 40, r, MakeColor(10, 20, 30), 0);
      x += 2 * r + 10;
    }
    SetBlendMode(BLEND_NONE, 0);
  };
  const RgbImage soft = SoftwareFrame(scene, 32);
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  const RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, soft.width);
  EXPECT_EQ(At(soft, 30, 40), 0x285078u);   // four times (10, 20, 30)
  EXPECT_EQ(At(gpu, 30, 40), 0x285078u);
  int x = 30;
  for (int r : radii) {
    EXPECT_EQ(CountDifferent(soft, gpu, x - r - 1, 40 - r - 1, x + r + 2, 40 + r + 2, 0), 0)
        << "radius " << r;
    x += 2 * r + 10;
  }
}

// Modes 6 and 7 have no blend factors of their own: refused, and the
// mode set before keeps drawing, alike on both renderers.
TEST(GpuBlend, ModesSixAndSevenAreRefusedOnBothRenderers) {
  auto scene = [] {
    DrawRect(0, 0, 100, 100, MakeColor(40, 80, 120), 1);
    EXPECT_EQ(SetBlendMode(BLEND_ADD, 100), 0);
    for (int mode : {6, 7}) {
      EXPECT_EQ(SetBlendMode(mode, 50), -1) << mode;
      EXPECT_EQ(DrawState.BlendMode, BLEND_ADD) << mode;
      EXPECT_EQ(DrawState.BlendParam, 100) << mode;
      EXPECT_EQ(SoftDrawState.blendMode, BLEND_ADD) << mode;
      DrawRect(10 + mode * 10, 10, 20 + mode * 10, 90, MakeColor(200, 100, 50), 1);
    }
    SetBlendMode(BLEND_NONE, 0);
  };
  const RgbImage soft = SoftwareFrame(scene, 32);
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  const RgbImage gpu = ReadBack();
  // Added onto the backdrop, neither the backdrop nor the colour alone.
  for (const RgbImage* img : {&soft, &gpu}) {
    const uint8_t* p = img->At(75, 50);
    EXPECT_GT(p[0], 40 + 70);
    EXPECT_LT(p[0], 200);
    EXPECT_GT(p[2], 120 + 10);
  }
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 100, 100, 1), 0);
}

// A window's back buffer has the desktop's format (32 bits): the colour
// model follows it, whatever depth was asked for. Full screen, and the
// software renderer, keep the depth asked for.
TEST(GpuScreen, AWindowTakesTheDesktopDepth) {
  struct Case {
    const char* what;
    int windowed, failCreate, bits;
  };
  const Case cases[] = {
      {"window on the device", 1, 0, 32},
      {"full screen on the device", 0, 0, 16},
      {"window after the device was refused", 1, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.failCreate) GpuTestFailNextCreate("refused for the test");
    GpuOn on(16, 640, 480, 0, c.windowed);
    if (!c.failCreate) {
      REQUIRE_GPU(on);
    } else {
      EXPECT_EQ(RendererState.UseHardware, 0);
    }
    int bits = 0;
    GetScreenState(nullptr, nullptr, &bits);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(MakeColor(255, 255, 255), c.bits == 32 ? 0xFFFFFFFFu : 0xFFFFu);
    ASSERT_NE(GetTextWorkImage(0), nullptr);
    EXPECT_EQ(GetTextWorkImage(0)->base->formatIndex, c.bits == 32 ? 1 : 0);
    if (RendererState.UseHardware) {
      EXPECT_EQ(FormatTable[TEXKIND_SCREEN_DRAWABLE], FormatTable[c.bits == 32 ? 12 : 11]);
      EXPECT_EQ(FormatTable[TEXKIND_SCREEN_ALPHATEST], FormatTable[c.bits == 32 ? 5 : 4]);
    }
  }
}

// A device that cannot be made again hands over to the software renderer:
// a memory screen, every image refilled from its file, the fonts in memory
// caches, the draw area as it was. The picture equals a software run's.
TEST(GpuRecovery, ARecreationThatFallsBackToSoftwareKeepsDrawing) {
  qvtest::ScratchFolder dir("gpu_fallback");
  const std::string path = dir.str() + "/pic.png";
  WritePictureFile(path, 40, 30, [](int x, int y) {
    return static_cast<uint32_t>(x * 6) << 16 | static_cast<uint32_t>(y * 8) << 8 | 90u;
  });
  struct Loaded {
    int image, derived, font;
  };
  auto load = [&path] {
    Loaded l{LoadImageFile(path.c_str(), 0), -1, CreateFontToHandle(0, 0, nullptr, 20, -1, 0, -1, -1, 0, -1, 0)};
    l.derived = DeriveImage(5, 5, 20, 10, l.image);
    EXPECT_GE(l.derived, 0);
    EXPECT_GE(l.font, 0);
    SetDrawArea(5, 5, 600, 400);
    return l;
  };
  auto draw = [](const Loaded& l) {
    ClearScreen(nullptr);
    DrawRect(0, 0, 640, 480, MakeColor(30, 60, 90), 1);
    EXPECT_EQ(DrawImage(0, 0, l.image, 0), 0);
    EXPECT_EQ(DrawImage(100, 50, l.derived, 1), 0);
    EXPECT_GT(DrawStringWithFont(20, 120, "Quadrix 0.02", MakeColor(255, 255, 0), l.font, 0, 0), 0);
    EXPECT_GT(PrintText(20, 160, "PRESS Z KEY", MakeColor(255, 255, 255), 0), 0);
    DrawCircleShape(300, 300, 40, MakeColor(200, 0, 0), 1);
  };
  const RgbImage soft = SoftwareFrame([&] { draw(load()); }, 32);

  GpuOn on(32);
  REQUIRE_GPU(on);
  const Loaded l = load();
  draw(l);
  GpuForceDeviceLost();
  FlipScreen();
  ReleaseGraphicsDevice();
  GpuTestFailNextCreate("refused for the test");
  RecoverGraphicsDevice();
  ASSERT_EQ(RendererState.UseHardware, 0);
  ASSERT_NE(GetScreenMemImage(), nullptr);
  EXPECT_EQ(GetDrawScreen(), TARGET_BACK);
  EXPECT_EQ(DrawState.DrawArea[2], 600);
  EXPECT_NE(GetGraphMemImg(l.image), nullptr);
  FontRecord* f = GetFontRecord(l.font);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->textureMode, 0);
  draw(l);
  EXPECT_EQ(FlipScreen(), 0);
  const RgbImage after = ReadBack();
  ASSERT_EQ(after.width, soft.width);
  EXPECT_EQ(CountDifferent(soft, after, 0, 0, 640, 480, 0), 0);
}

}  // namespace
