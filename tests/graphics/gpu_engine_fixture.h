// The engine on the GL device for tests that compare it with the software
// renderer: started headless on an EGL context (Mesa's software
// rasterizer), and the draw target read back through LockDrawScreen.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <cstring>

#include "engine/graphics/drawstate.h"
#include "graphics_fixture.h"

// The engine started on the headless backend with the GL device.
class GpuOn {
 public:
  // log: the start and everything after it go to the log (in the folder
  // set by SetLogFolder).
  // windowed 0: full screen, whose back buffer follows bits (a window's
  // follows the desktop, 32 bits).
  explicit GpuOn(int bits, int width = 640, int height = 480, int log = 0, int windowed = 1) {
    setenv("QV_GL", "1", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    PlatSetBackend(PLATFORM_HEADLESS);
    SetLogOutputEnabled(log);
    SetWindowTitleText("qv gpu test");
    ChangeWindowMode(windowed);
    SetEmulate320x240(0);
    SetWaitVSync(0);
    SetUseHardwareRenderer(1);
    EXPECT_EQ(SetScreenMode(width, height, bits, 0), 0);
    started_ = StartEngine() == 0;
    EXPECT_TRUE(started_);
    if (started_) {
      EXPECT_EQ(SelectDrawScreen(TARGET_BACK), 0);
    }
  }
  ~GpuOn() {
    if (started_) EndEngine();
    ChangeWindowMode(1);
    GpuTestSetMaxTextureSize(0);
    unsetenv("QV_GL");
    SetWaitVSync(1);
  }
  bool hardware() const { return started_ && RendererState.UseHardware; }

 private:
  bool started_ = false;
};

// What scene() draws on the software renderer, the reference the device's
// frame is compared with.
template <class Scene>
RgbImage SoftwareFrame(Scene scene, int bits = 32) {
  GraphicsOn on(bits);
  scene();
  return ScreenImage();
}

// Loses the device as a driver would, then releases and recovers it the
// way the engine's flip does: every image is refilled from its file.
// True when the engine is back on the device, drawing to the back screen.
inline bool LoseAndRecoverDevice() {
  GpuForceDeviceLost();
  FlipScreen();
  ReleaseGraphicsDevice();
  RecoverGraphicsDevice();
  return RendererState.UseHardware && SelectDrawScreen(TARGET_BACK) >= 0;
}

#define REQUIRE_GPU(on) \
  if (!(on).hardware()) GTEST_SKIP() << "no GL context on this machine"

// The current target read back through LockDrawScreen, as 8-bit RGB.
inline RgbImage ReadBack(int target = TARGET_BACK) {
  RgbImage out;
  int w = 0, h = 0;
  GetImageSize(target, &w, &h);
  int rect[4] = {0, 0, w, h};
  BASEIMAGE img;
  if (LockDrawScreen(rect, &img, target, 1, 0) != 0) return out;
  out.width = w;
  out.height = h;
  out.rgb.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* row = static_cast<const uint8_t*>(img.pixels) + static_cast<ptrdiff_t>(y) * img.pitch;
      uint32_t px = 0;
      std::memcpy(&px, row + x * img.format.pixelBytes, img.format.pixelBytes);
      uint32_t r, g, b, a;
      PixelToColor(&img.format, px, &r, &g, &b, &a);
      uint8_t* p = &out.rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(r);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(b);
    }
  UnlockDrawScreen();
  return out;
}

// Pixels of the rectangle whose channels differ by more than tol.
inline int CountDifferent(const RgbImage& a, const RgbImage& b, int x1, int y1, int x2, int y2, int tol) {
  int n = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x)
      for (int c = 0; c < 3; ++c)
        if (std::abs(a.At(x, y)[c] - b.At(x, y)[c]) > tol) {
          ++n;
          break;
        }
  return n;
}

inline uint32_t At(const RgbImage& img, int x, int y) {
  const uint8_t* p = img.At(x, y);
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}
