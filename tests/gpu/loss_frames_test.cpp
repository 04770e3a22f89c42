// Frames drawn on the GL device with the device lost and recovered every
// 37 frames, each against the same frame of a run that never lost it. The
// loss strikes while a drawable image is the draw target with its own draw
// area and a blend mode set; a second drawable image holds content drawn
// once and re-drawn by the restore callback; text comes from the glyph
// sheets. In full screen the frames are presented through the kept back
// buffer, so the back screen carries a trail drawn one column a frame; the
// restore callback draws the trail's earlier columns again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics/device.h"
#include "engine/graphics/graphics.h"
#include "tests/graphics/gpu_engine_fixture.h"

namespace {

constexpr int kW = 160, kH = 120, kLossEvery = 37, kFrames = 120;

int g_canvas = -1;   // content drawn once, kept by the restore callback
int g_blendMode = BLEND_NONE, g_blendParam = 0;   // what the frame has set
bool g_fullScreen = false;
int ScreenW() { return g_fullScreen ? 640 : kW; }
int ScreenH() { return g_fullScreen ? 480 : kH; }
int g_frame = 0;   // the frame being drawn

// One column of the back screen's trail: only the kept back buffer holds
// the earlier ones from frame to frame.
void TrailColumn(int f) {
  DrawLineSeg(f, 100, f, 101 + f % 17, MakeColor(255 - f, 60 + f, 120), 1);
}

void PaintTrail(int upTo) {
  const int cur = GetDrawScreen();
  SetBlendMode(BLEND_NONE, 0);
  SelectDrawScreen(TARGET_BACK);
  for (int f = 1; f < upTo; ++f) TrailColumn(f);
  SelectDrawScreen(cur);
  SetBlendMode(g_blendMode, g_blendParam);
}

// Runs whenever the device is recovered, in the middle of the frame's
// drawing: it paints in its own state and puts the frame's back.
void PaintCanvas() {
  const int cur = GetDrawScreen();
  SetBlendMode(BLEND_NONE, 0);
  SelectDrawScreen(g_canvas);
  ClearScreen(nullptr);
  for (int i = 0; i < 6; ++i) DrawRect(i * 8, i * 5, i * 8 + 20, i * 5 + 12, MakeColor(40 * i, 200 - 30 * i, 90), 1);
  DrawCircleShape(30, 20, 9, MakeColor(250, 250, 40), 0);
  PrintText(2, 26, "ok", MakeColor(255, 255, 255), 0);
  SelectDrawScreen(cur);
  SetBlendMode(g_blendMode, g_blendParam);
}

void Blend(int mode, int param) {
  g_blendMode = mode;
  g_blendParam = param;
  SetBlendMode(mode, param);
}

int RestoreWithCanvas() {
  RestoreAllGraphics();
  PaintCanvas();
  if (g_fullScreen) PaintTrail(g_frame);
  return 0;
}

// A full frame; the device is lost and recovered at the start of the work
// image's drawing when lose says so.
RgbImage DrawFrame(int f, int work, bool lose) {
  g_frame = f;
  SelectDrawScreen(work);
  SetDrawArea(3, 2, 70, 40);
  Blend(BLEND_ALPHA, 200);
  if (lose) {
    GpuForceDeviceLost();
    FlipScreen();
    ReleaseGraphicsDevice();
    RecoverGraphicsDevice();
  }
  ClearScreen(nullptr);
  DrawRect(f % 60, 5, f % 60 + 14, 30, MakeColor(255, 128, 0), 1);
  DrawLineSeg(0, 0, 80, 48, MakeColor(0, 255, 255), 1);   // clipped by the area
  PrintText(4, 24 - f % 8, "Quadrix", MakeColor(200, 220, 255), 0);
  Blend(BLEND_NONE, 0);
  SelectDrawScreen(TARGET_BACK);
  if (g_fullScreen) {
    // Everything above the trail is drawn afresh; the trail gains a column.
    DrawRect(0, 0, kW, 100, MakeColor(0, 0, 0), 1);
    TrailColumn(f);
  } else {
    ClearScreen(nullptr);
  }
  DrawImage(4, 4, g_canvas, 0);
  DrawImage(80, 10 + f % 20, work, 1);
  PrintText(4, 80, ("frame " + std::to_string(f)).c_str(), MakeColor(255, 255, 255), 0);
  if (g_fullScreen) {
    FlipScreenKeepBack();
    EXPECT_NE(DeviceObjects.SubBackBuffer, nullptr) << "frame " << f;
  } else {
    FlipScreen();
  }
  return PresentedFrame();
}

std::vector<RgbImage> RunFrames(bool lose, bool* ok) {
  std::vector<RgbImage> frames;
  setenv("QV_GL", "1", 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  PlatSetBackend(PLATFORM_HEADLESS);
  SetLogOutputEnabled(0);
  SetWindowTitleText("qv gpu loss frames");
  // Full screen takes a display mode of the output's list, and the switch
  // checks the size set last (headless keeps its window between starts).
  SetScreenMode(ScreenW(), ScreenH(), 32, 0);
  ChangeWindowMode(g_fullScreen ? 0 : 1);
  SetEmulate320x240(0);
  SetWaitVSync(0);
  SetUseHardwareRenderer(1);
  *ok = StartEngine() == 0 && RendererState.UseHardware;
  if (*ok) {
    SelectDrawScreen(TARGET_BACK);
    SetRestoreGraphCallback(RestoreWithCanvas);
    g_canvas = MakeDrawableImage(48, 32, 0);
    const int work = MakeDrawableImage(72, 44, 0);
    *ok = g_canvas >= 0 && work >= 0;
    if (*ok) {
      PaintCanvas();
      for (int f = 1; f <= kFrames; ++f) frames.push_back(DrawFrame(f, work, lose && f % kLossEvery == 0));
    }
  }
  EndEngine();
  ChangeWindowMode(1);
  SetWaitVSync(1);
  unsetenv("QV_GL");
  return frames;
}

// Window mode presents the back buffer itself; full screen draws into the
// kept back buffer, which the device's loss takes with it.
class GpuLossFrames : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { g_fullScreen = GetParam(); }
  void TearDown() override { g_fullScreen = false; }
};

TEST_P(GpuLossFrames, EveryFrameAfterARecoveryEqualsTheUninterruptedFrame) {
  bool ok = false;
  const std::vector<RgbImage> plain = RunFrames(false, &ok);
  if (!ok) GTEST_SKIP() << "no GL context on this machine";
  const std::vector<RgbImage> lossy = RunFrames(true, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(plain.size(), lossy.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(plain[i].width, ScreenW());
    ASSERT_EQ(lossy[i].width, ScreenW()) << "frame " << i + 1;
    EXPECT_EQ(CountDifferent(plain[i], lossy[i], 0, 0, ScreenW(), ScreenH(), 0), 0) << "frame " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, GpuLossFrames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FullScreenKeptBackBuffer" : "Window");
                         });

}  // namespace
