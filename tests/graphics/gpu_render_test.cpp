// The hardware renderer against the software one: the same drawing read
// back from the device's back buffer. Runs on an EGL context (Mesa's
// software rasterizer); skips where no GL context can be made.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "engine/graphics/device.h"
#include "engine/graphics/hwscreen.h"
#include "gpu_engine_fixture.h"
#include "tests/support/scratch.h"

namespace {

// A picture file of w x h whose pixel (x, y) is (x * 7, y * 5, 200), with
// black (the key colour) on the diagonal.
class PictureFile {
 public:
  PictureFile(int w, int h) {
    path_ = dir_.str() + "/pic.png";
    WritePictureFile(path_, w, h, Expected);
  }
  static uint32_t Expected(int x, int y) {
    if (x == y) return 0;
    return static_cast<uint32_t>(x * 7 & 0xFF) << 16 | static_cast<uint32_t>(y * 5 & 0xFF) << 8 | 200;
  }
  const char* path() const { return path_.c_str(); }

 private:
  qvtest::ScratchFolder dir_{"gpu_picture"};   // removed with the picture
  std::string path_;
};

TEST(GpuRender, ModeSheetMatchesTheSoftwareRendererWhereBothDraw) {
  RgbImage soft = SoftwareFrame(DrawModeSheet, 32);
  GpuOn on(32);
  REQUIRE_GPU(on);
  DrawModeSheet();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  // Modes both renderers draw. Rectangles agree exactly (the striped
  // backdrop and the boxes of every cell); within 2 per channel everywhere
  // but on the edges of lines, triangles and circles, which follow the
  // device's rasterization rules rather than the software's stepping: a
  // few percent of a cell.
  for (int mode : {0, 1, 2, 3, 4, 10, 11}) {
    int ox = (mode % 4) * 160, oy = (mode / 4) * 120;
    EXPECT_EQ(CountDifferent(soft, gpu, ox, oy, ox + 160, oy + 2, 0), 0) << "mode " << mode;
    EXPECT_EQ(CountDifferent(soft, gpu, ox + 6, oy + 6, ox + 90, oy + 36, mode == 0 ? 0 : 2), 0)
        << "mode " << mode;
    EXPECT_LT(CountDifferent(soft, gpu, ox, oy, ox + 160, oy + 120, 2), 160 * 120 / 40)
        << "mode " << mode;
  }
  // The modes only the device draws have a picture of their own.
  ExpectGolden(gpu, "gpu_modes32");
}

TEST(GpuRender, ImagesAcrossManyTextureCellsJoinWithoutSeams) {
  PictureFile file(40, 30);
  GpuTestSetMaxTextureSize(16);   // 40 x 30 becomes 3 x 2 cells
  GpuOn on(32);
  REQUIRE_GPU(on);
  int h = LoadImageFile(file.path(), 0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(DrawImage(3, 5, h, 0), 0);
  // Half outside the draw area on the left and top: cut, not stretched.
  SetDrawArea(100, 100, 640, 480);
  ASSERT_EQ(DrawImage(90, 93, h, 1), 0);
  SetDrawArea(0, 0, 640, 480);
  RgbImage img = ReadBack();
  ASSERT_EQ(img.width, 640);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(At(img, 3 + x, 5 + y), PictureFile::Expected(x, y)) << x << "," << y;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      int sx = 90 + x, sy = 93 + y;
      uint32_t want = (sx < 100 || sy < 100 || x == y) ? 0u : PictureFile::Expected(x, y);
      ASSERT_EQ(At(img, sx, sy), want) << x << "," << y;
    }
}

TEST(GpuRender, RunsOfOneTextureAreOneDrawCall) {
  PictureFile file(8, 8);
  GpuOn on(32);
  REQUIRE_GPU(on);
  int a = LoadImageFile(file.path(), 0);
  int b = LoadImageFile(file.path(), 0);
  ASSERT_GE(b, 0);
  DrawImage(0, 0, a, 0);
  ReadBack();   // flushes
  PlatGpu().resetStats();
  for (int i = 0; i < 200; ++i) DrawImage(i % 600, i / 3, a, 1);
  ReadBack();
  GpuStats stats;
  PlatGpu().getStats(&stats);
  EXPECT_EQ(stats.drawCalls, 1);
  PlatGpu().resetStats();
  for (int i = 0; i < 10; ++i) DrawImage(i * 10, 300, i & 1 ? b : a, 1);
  ReadBack();
  PlatGpu().getStats(&stats);
  EXPECT_EQ(stats.drawCalls, 10);
  // Untextured shapes of one kind share a call too.
  PlatGpu().resetStats();
  for (int i = 0; i < 100; ++i) DrawRect(i, 400, i + 1, 410, MakeColor(i, 0, 0), 1);
  ReadBack();
  PlatGpu().getStats(&stats);
  EXPECT_EQ(stats.drawCalls, 1);
}

TEST(GpuRender, DeviceLossRestoresEveryImageExactly) {
  PictureFile file(24, 20);
  GpuOn on(32);
  REQUIRE_GPU(on);
  int a = LoadImageFile(file.path(), 0);
  int d = DeriveImage(4, 3, 10, 10, a);
  ImageCreateSettings s;
  GetImageCreateSettings(&s);
  int empty = MakeEmptyImage(&s, 4, 4);
  ASSERT_GE(empty, 0);
  auto draw = [&]() {
    ClearScreen(nullptr);
    DrawRect(0, 0, 200, 100, MakeColor(9, 9, 9), 1);
    DrawImage(0, 0, a, 0);
    DrawImage(50, 0, d, 1);
    DrawImage(100, 0, empty, 0);
    return ReadBack();
  };
  RgbImage before = draw();
  // Release and recovery take the graphics side's own objects (textures,
  // sub back buffer, batch) with them.
  ASSERT_TRUE(LoseAndRecoverDevice());
  RgbImage after = draw();
  ASSERT_EQ(after.width, before.width);
  EXPECT_EQ(CountDifferent(before, after, 0, 0, 640, 480, 0), 0);
  EXPECT_EQ(At(after, 100, 0), 0u);   // an empty image comes back empty
}

TEST(GpuRender, TextDrawsAsTheSoftwareRendererDrawsIt) {
  auto scene = []() {
    PrintText(10, 10, "Quadrix 1234 あいう", MakeColor(255, 255, 255), 0);
    SetDrawArea(0, 0, 40, 480);   // cut inside the string
    PrintText(10, 40, "clipped", MakeColor(255, 200, 0), 0);
    SetDrawArea(0, 0, 640, 480);
    SetBlendMode(BLEND_ALPHA, 128);
    PrintText(10, 80, "half", MakeColor(255, 200, 0), 0);
    SetBlendMode(BLEND_NONE, 0);
  };
  const RgbImage soft = SoftwareFrame(scene);
  GpuOn on(32);
  REQUIRE_GPU(on);
  scene();
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 640, 80, 0), 0);
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 80, 640, 120, 2), 0);
}

}  // namespace
