// Scaled, turned and mirrored images on the GL device against the software
// renderer, and what the device alone does with them: fractional positions
// and filtering. Runs on an EGL context (Mesa's software rasterizer);
// skips where no GL context can be made.
#include <algorithm>
#include <cmath>

#include "engine/graphics/device.h"
#include "gpu_engine_fixture.h"

namespace {

// A 64 x 48 picture of four coloured quarters with a marker square in the
// top-left quarter and a black (transparent) bar: every turn and mirror
// shows in it.
uint32_t Quarters(int x, int y) {
  if (y >= 40 && x < 24) return 0;
  if (x >= 6 && x < 18 && y >= 6 && y < 14) return 0xF0F0F0;
  if (x < 32) return y < 24 ? 0xD03020 : 0x20A040;
  return y < 24 ? 0x3050E0 : 0xE0C020;
}

int MakePicture(int w, int h, uint32_t (*colour)(int, int)) {
  BASEIMAGE img{};
  if (CreateXRGB8BaseImage(w, h, &img) != 0) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);
      SetBaseImagePixel(&img, x, y, c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF, 255);
    }
  int handle = MakeImageFromBaseImage(&img, nullptr);
  ReleaseBaseImage(&img);
  return handle;
}

void TransformScene() {
  DrawRect(0, 0, 640, 480, MakeColor(40, 40, 60), 1);
  int h = MakePicture(64, 48, Quarters);
  DrawImageStretched(20, 20, 148, 116, h, 1);                       // doubled
  DrawImageStretched(300, 20, 172, 116, h, 1);                      // mirrored
  DrawImageRectStretched(20, 150, 116, 246, 8, 4, 32, 32, h, 0);    // a part, threefold
  DrawImageRotated(260, 220, 32, 24, 1.5f, 0.5f, h, 1, 0);
  DrawImageRotated(470, 210, 32, 24, 1.0f, -1.0f, h, 1, DRAW_FLIP_H);
  DrawImageRotated(430, 80, 10, 10, 1.25f, 2.0f, h, 1, DRAW_FLIP_V);
  DrawImageRotated(120, 330, 0, 0, 1.0f, 0.25f, h, 1, DRAW_FLIP_H | DRAW_FLIP_V);
  SetBlendMode(BLEND_ALPHA, 128);
  DrawImageRotated(330, 380, 32, 24, 2.0f, -0.3f, h, 1, 0);
  SetBlendMode(BLEND_NONE, 0);
  // Half outside the draw area: clipped like every draw.
  SetDrawArea(500, 300, 620, 460);
  DrawImageRotated(520, 320, 32, 24, 1.5f, 0.8f, h, 0, 0);
  SetDrawArea(0, 0, 640, 480);
}

// Pixels whose 5 x 5 neighbourhood in the reference is one colour: away
// from every edge, where both renderers must show the same colour.
struct Comparison {
  int compared = 0, different = 0;
  int largest = 0;   // the largest channel difference among the compared pixels
};
Comparison CompareAwayFromEdges(const RgbImage& ref, const RgbImage& other, int tol) {
  Comparison c;
  for (int y = 2; y < ref.height - 2; ++y)
    for (int x = 2; x < ref.width - 2; ++x) {
      bool flat = true;
      for (int dy = -2; dy <= 2 && flat; ++dy)
        for (int dx = -2; dx <= 2 && flat; ++dx) flat = At(ref, x + dx, y + dy) == At(ref, x, y);
      if (!flat) continue;
      ++c.compared;
      int largest = 0;
      for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(ref.At(x, y)[k] - other.At(x, y)[k]));
      if (largest > tol) ++c.different;
      c.largest = std::max(c.largest, largest);
    }
  return c;
}

}  // namespace

TEST(GpuTransform, TurnedScaledAndMirroredImagesMatchTheSoftwareRendererAwayFromEdges) {
  RgbImage soft = SoftwareFrame(TransformScene, 32);
  GpuOn on(32);
  REQUIRE_GPU(on);
  TransformScene();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  Comparison c = CompareAwayFromEdges(soft, gpu, 2);
  EXPECT_GT(c.compared, 640 * 480 / 2);
  EXPECT_EQ(c.different, 0) << "of " << c.compared;
  // Every pixel of both, edges included, for the record: the edges differ
  // by the device's centre sampling against the software's corner sampling.
  RecordProperty("edge_pixels_different", CountDifferent(soft, gpu, 0, 0, 640, 480, 2));
  RecordProperty("largest_difference_away_from_edges", c.largest);
  ExpectGolden(gpu, "gpu_transform32");
  ExpectGolden(soft, "transform32");
}

TEST(GpuTransform, TurnedImagesAcrossManyTextureCellsJoinWithoutSeams) {
  auto scene = [] {
    DrawRect(0, 0, 640, 480, MakeColor(40, 40, 60), 1);
    int h = MakePicture(64, 48, Quarters);
    DrawImageRotated(200, 200, 32, 24, 3.0f, 0.7f, h, 1, 0);
    DrawImageRectStretched(400, 40, 600, 200, 4, 4, 50, 40, h, 1);
  };
  RgbImage soft = SoftwareFrame(scene, 32);
  GpuTestSetMaxTextureSize(16);   // 64 x 48 becomes 4 x 3 cells
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  Comparison c = CompareAwayFromEdges(soft, gpu, 2);
  EXPECT_GT(c.compared, 640 * 480 / 2);
  EXPECT_EQ(c.different, 0) << "of " << c.compared;
}

TEST(GpuTransform, FractionalPositionsAndTheFilterOfSetDrawMode) {
  GpuOn on(32);
  REQUIRE_GPU(on);
  // Two pixels: dark grey and white, on a black target.
  int h = MakePicture(2, 1, [](int x, int) -> uint32_t { return x ? 0xFFFFFF : 0x404040; });
  ASSERT_GE(h, 0);
  auto row = [&](float x, int mode) {
    SetDrawMode(mode);
    ClearScreen(nullptr);
    DrawImageStretched(x, 10, x + 16, 11, h, 0);   // each pixel eightfold
    RgbImage img = ReadBack();
    std::vector<int> v;
    for (int i = 0; i < 20; ++i) v.push_back(img.At(i, 10)[0]);
    return v;
  };
  const int G = 64, W = 255;
  // Nearest: a pixel shows where its centre falls. At 0.4 every centre
  // still falls as at 0; at 0.75 pixel 0's centre (0.5) is outside and
  // everything moves one pixel right.
  struct Case {
    float x;
    std::vector<int> want;   // red of pixels 0..19 of row 10
  };
  const Case cases[] = {
      {0, {G, G, G, G, G, G, G, G, W, W, W, W, W, W, W, W, 0, 0, 0, 0}},
      {0.4f, {G, G, G, G, G, G, G, G, W, W, W, W, W, W, W, W, 0, 0, 0, 0}},
      {0.75f, {0, G, G, G, G, G, G, G, G, W, W, W, W, W, W, W, W, 0, 0, 0}},
      {-0.75f, {G, G, G, G, G, G, G, W, W, W, W, W, W, W, W, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row(c.x, DRAWMODE_NEAREST), c.want) << "x " << c.x;
  }
  // Bilinear: the middle blends the two texels, rising from left to right,
  // and a quarter-pixel move changes the blend (no rounding to whole pixels).
  std::vector<int> at0 = row(0, DRAWMODE_BILINEAR), atQuarter = row(0.25f, DRAWMODE_BILINEAR);
  int between = 0;
  for (int i = 0; i < 16; ++i) {
    between += at0[i] > G && at0[i] < W;
    if (i > 0) {
      EXPECT_GE(at0[i], at0[i - 1]) << i;
    }
  }
  EXPECT_GE(between, 4);
  EXPECT_NE(at0, atQuarter);
  SetDrawMode(DRAWMODE_NEAREST);
}
