// Images kept across a screen-mode change on the GL device: stored anew in
// textures for the new screen and refilled from their files, memory copies
// and base images. Skips where no GL context can be made.
#include "engine/graphics/device.h"
#include "gpu_engine_fixture.h"
#include "tests/support/scratch.h"

namespace {

// The test picture's colour at (x, y): red 30 + 20x, green 60 + 30y, blue 200; (2, 1) gives 70,
// 90, 200, which is 0x465AC8.
uint32_t Pic(int x, int y) {
  return static_cast<uint32_t>(30 + x * 20) << 16 | static_cast<uint32_t>(60 + y * 30) << 8 | 200;
}

}  // namespace

TEST(GpuModeChange, KeptImagesAreStoredAnewAndRefilled) {
  qvtest::ScratchFolder dir{"gpu_mode_keep"};
  const std::string path = dir.str() + "/pic.png";
  ASSERT_EQ(WritePictureFile(path, 6, 4, Pic), 0);
  // Images are kept only while this is on, so it is cleared again both on the skip below and at
  // the end.
  SetKeepImagesOnModeChange(1);
  {
    GpuOn on(32);
    if (!on.hardware()) {
      SetKeepImagesOnModeChange(0);
      GTEST_SKIP() << "no GL context on this machine";
    }
    int file = LoadImageFile(path.c_str(), 0);
    BASEIMAGE img{};
    // The base image is filled with the same colours as the file, so both must draw alike.
    CreateXRGB8BaseImage(6, 4, &img);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        SetBaseImagePixel(&img, x, y, Pic(x, y) >> 16, Pic(x, y) >> 8 & 0xFF, Pic(x, y) & 0xFF, 255);
    int base = MakeImageFromBaseImage(&img, nullptr);
    ReleaseBaseImage(&img);
    // The region starts at (2, 1) of the file, so its top-left pixel must read Pic(2, 1).
    int derived = DeriveImage(2, 1, 3, 2, file);
    int drawable = MakeDrawableImage(8, 8, 0);
    ASSERT_GE(file, 0);
    ASSERT_GE(base, 0);
    ASSERT_GE(derived, 0);
    ASSERT_GE(drawable, 0);
    // All four images exist before the mode change, so everything drawn below goes through their
    // renewed textures.
    ASSERT_EQ(SetScreenMode(800, 600, 32, 0), 0);
    ASSERT_TRUE(RendererState.UseHardware);
    ASSERT_EQ(SelectDrawScreen(TARGET_BACK), 0);
    ClearScreen(nullptr);
    ASSERT_EQ(DrawImage(0, 0, file, 0), 0);
    ASSERT_EQ(DrawImage(10, 0, base, 0), 0);
    ASSERT_EQ(DrawImage(20, 0, derived, 0), 0);
    ASSERT_EQ(DrawImageRotated(40, 10, 0, 0, 2, 0, base, 0, 0), 0);
    ASSERT_EQ(DrawImage(60, 0, drawable, 0), 0);
    RgbImage frame = ReadBack();
    ASSERT_EQ(frame.width, 800);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(At(frame, x, y), Pic(x, y)) << x << "," << y;
        EXPECT_EQ(At(frame, 10 + x, y), Pic(x, y)) << x << "," << y;
        // Scaled by 2, each source pixel covers a 2x2 block; the check reads the block's
        // lower-right pixel.
        EXPECT_EQ(At(frame, 40 + 2 * x + 1, 10 + 2 * y + 1), Pic(x, y)) << x << "," << y;
      }
    EXPECT_EQ(At(frame, 20, 0), Pic(2, 1));
    // Inside the 8x8 drawable image drawn at x 60, the pixel must read black.
    EXPECT_EQ(At(frame, 64, 4), 0u);
  }
  SetKeepImagesOnModeChange(0);
}
