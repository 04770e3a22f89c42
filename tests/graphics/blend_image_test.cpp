// Blend images: loading a picture's grey values, the border / range ramp
// that weighs each drawn pixel by the byte under it, what stops a blend
// image applying, and the device drawing the same as the software renderer.
#include <cstdio>
#include <string>

#include "engine/core/handle.h"
#include "engine/core/log.h"
#include "engine/graphics/device.h"
#include "engine/graphics/hwscreen.h"
#include "gpu_engine_fixture.h"
#include "platform/text.h"
#include "tests/support/scratch.h"

namespace {

// Picture files of a scratch folder: a grey ramp whose column x has the
// value x (so the blend byte under column x is x), a white picture and a
// coloured one.
class BlendFiles {
 public:
  BlendFiles() {
    Write("ramp.png", 256, 8, [](int x, int) { return Grey(x); });
    Write("small.png", 16, 4, [](int x, int) { return Grey(x * 16); });
    Write("white.png", 256, 8, [](int, int) { return 0xFFFFFFu; });
    // Colours whose brightness is known: pure red, green and blue.
    Write("rgb.png", 3, 1, [](int x, int) { return 0xFF0000u >> (8 * x); });
    Write("picture.png", 64, 48, [](int x, int y) {
      return static_cast<uint32_t>(x * 4 & 0xFF) << 16 | static_cast<uint32_t>(y * 5 & 0xFF) << 8 | 180;
    });
    // Bytes that vary in both directions, so a swapped or shifted read shows.
    Write("pattern.png", 64, 48, [](int x, int y) { return Grey((x * 4 + y * 3) & 0xFF); });
  }
  std::string operator[](const char* name) const { return dir_.str() + "/" + name; }
  std::string dir() const { return dir_.str(); }

 private:
  static uint32_t Grey(int v) { return static_cast<uint32_t>(v) * 0x010101u; }
  template <class F>
  void Write(const char* name, int w, int h, F colour) {
    WritePictureFile((*this)[name], w, h, colour);
  }
  qvtest::ScratchFolder dir_{"blend_image"};
};

// The engine's log so far in `folder`, as UTF-8.
std::string ReadLogText(const std::string& folder) {
  FILE* f = std::fopen((folder + "/Log.txt").c_str(), "rb");
  if (!f) return "";
  std::string cp932;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) cp932.append(buf, n);
  std::fclose(f);
  return PlatCp932ToUtf8(cp932.c_str());
}

int Red(int x, int y) {
  int r, g, b;
  ScreenPixel(x, y, &r, &g, &b);
  return r;
}

// White over black in BLEND_NONE: each column shows its weight.
TEST(BlendImage, BorderAndRangeShapeTheWeightOfEachByte) {
  BlendFiles files;
  GraphicsOn on(32);
  int ramp = LoadBlendImage(files["ramp.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  ASSERT_GE(ramp, 0);
  ASSERT_GE(white, 0);
  int w = 0, h = 0;
  EXPECT_EQ(GetImageSize(ramp, &w, &h), 0);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 8);
  struct Case {
    int border, range;
    int x;         // blend byte
    int red;       // screen red there
  } cases[] = {
      {0, 0, 0, 254},      {0, 0, 255, 254},      // border 0 shows everything
      {128, 0, 127, 0},    {128, 0, 128, 127},    {128, 0, 129, 254},   // a hard edge at the border
      {128, 255, 0, 0},    {128, 255, 100, 99},   {128, 255, 255, 254}, // the widest ramp is the byte
      {255, 0, 254, 0},    {255, 0, 255, 0},      // 255 hides everything
      {64, 64, 15, 0},     {64, 64, 40, 96},      {64, 64, 64, 191},    // a ramp of 65 steps
      {64, 64, 80, 254},   // that starts below the border and ends above it
      {300, -5, 254, 0},   {-20, 999, 0, 254},    // clamped into 0-255
  };
  for (const Case& c : cases) {
    ClearScreen(nullptr);
    ASSERT_EQ(SetBlendImage(ramp, c.border, c.range), 0);
    ASSERT_EQ(DrawImage(0, 0, white, 0), 0);
    EXPECT_EQ(Red(c.x, 3), c.red) << "border " << c.border << " range " << c.range << " byte " << c.x;
  }
  ASSERT_EQ(SetBlendImage(-1, 0, 0), 0);
  ClearScreen(nullptr);
  ASSERT_EQ(DrawImage(0, 0, white, 0), 0);
  EXPECT_EQ(Red(0, 3), 255);   // none set: no weight at all
}

// The byte is the picture's brightness; a derived blend handle reads its
// own part of the picture.
TEST(BlendImage, BytesAreThePicturesBrightness) {
  BlendFiles files;
  GraphicsOn on(32);
  int rgb = LoadBlendImage(files["rgb.png"].c_str());
  int ramp = LoadBlendImage(files["ramp.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  ASSERT_GE(rgb, 0);
  ASSERT_GE(ramp, 0);
  int dot = DeriveImage(0, 0, 1, 1, white);
  int shifted = DeriveImage(100, 0, 156, 8, ramp);
  ASSERT_GE(shifted, 0);
  ClearScreen(nullptr);
  // With the widest ramp at border 128 the weight is the byte itself.
  ASSERT_EQ(SetBlendImage(shifted, 128, 255), 0);
  ASSERT_EQ(DrawImage(10, 20, dot, 0), 0);
  EXPECT_EQ(Red(10, 20), 99);   // byte 100 under the derived handle's first pixel
  // A coloured blend image: pure red, green and blue become the bytes 76,
  // 149 and 28, which weigh white over black into 75, 148 and 27.
  const int expected[3] = {75, 148, 27};
  for (int i = 0; i < 3; ++i) {
    ClearScreen(nullptr);
    int part = DeriveImage(i, 0, 1, 1, rgb);
    ASSERT_GE(part, 0);
    ASSERT_EQ(SetBlendImage(part, 128, 255), 0);
    ASSERT_EQ(DrawImage(0, 0, dot, 0), 0);
    EXPECT_EQ(Red(0, 0), expected[i]) << "channel " << i;
  }
}

TEST(BlendImage, StopsApplyingWhenDeletedOrCleared) {
  BlendFiles files;
  GraphicsOn on(32);
  int ramp = LoadBlendImage(files["ramp.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  ASSERT_EQ(SetBlendImage(ramp, 255, 0), 0);   // hides every pixel
  ClearScreen(nullptr);
  ASSERT_EQ(DrawImage(0, 0, white, 0), 0);
  EXPECT_EQ(Red(10, 3), 0);
  ASSERT_EQ(DeleteImage(ramp), 0);
  ClearScreen(nullptr);
  EXPECT_EQ(DrawImage(0, 0, white, 0), 0);
  EXPECT_EQ(Red(10, 3), 255);
  // A new handle in the freed slot is not the deleted one.
  int again = LoadBlendImage(files["ramp.png"].c_str());
  ASSERT_GE(again, 0);
  EXPECT_NE(again, ramp);
  ClearScreen(nullptr);
  EXPECT_EQ(DrawImage(0, 0, white, 0), 0);
  EXPECT_EQ(Red(10, 3), 255);
  EXPECT_EQ(SetBlendImage(ramp, 0, 0), -1);
  // ResetDrawSettings clears it too.
  ASSERT_EQ(SetBlendImage(again, 255, 0), 0);
  ResetDrawSettings();
  ClearScreen(nullptr);
  EXPECT_EQ(DrawImage(0, 0, white, 0), 0);
  EXPECT_EQ(Red(10, 3), 255);
}

TEST(BlendImage, RefusesWhatItCannotWeigh) {
  BlendFiles files;
  GraphicsOn on(16);
  int small = LoadBlendImage(files["small.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  ASSERT_GE(small, 0);
  ASSERT_GE(white, 0);
  EXPECT_EQ(SetBlendImage(white, 0, 0), -1);   // a picture is no blend image
  EXPECT_EQ(SetBlendImage(12345, 0, 0), -1);
  EXPECT_EQ(DrawImage(0, 0, small, 0), -1);    // blend images are not drawn
  ASSERT_EQ(SetBlendImage(small, 0, 0), 0);
  // The image is larger than the blend image: nothing is drawn.
  ClearScreen(nullptr);
  EXPECT_EQ(DrawImage(0, 0, white, 0), -1);
  EXPECT_EQ(DrawImageRect(0, 0, 0, 0, 8, 4, white, 0), -1);
  EXPECT_EQ(Red(2, 2), 0);
  // A part no larger than it is weighed.
  int part = DeriveImage(0, 0, 16, 4, white);
  EXPECT_EQ(DrawImage(0, 0, part, 0), 0);
  EXPECT_GT(Red(15, 2), 200);
  EXPECT_EQ(DrawImageRect(100, 100, 2, 1, 4, 2, part, 0), 0);
  EXPECT_GT(Red(103, 100), 200);
  EXPECT_EQ(Red(104, 100), 0);
}

// The log names a missing file; a broken one leaves no handle.
TEST(BlendImage, BadFilesAreLoggedAndGiveMinusOne) {
  BlendFiles files;
  std::string missing = files["missing.png"];
  std::string garbage = files["garbage.png"];
  FILE* g = std::fopen(garbage.c_str(), "wb");
  ASSERT_NE(g, nullptr);
  std::fputs("\x89PNG\r\n\x1a\n not a picture", g);
  std::fclose(g);
  SetLogFolder(files.dir().c_str());   // a log of this test's own
  {
    GraphicsOn on(32, 640, 480, 1);
    int before = GetHandleCount(HTYPE_GRAPHIC);
    EXPECT_EQ(LoadBlendImage(missing.c_str()), -1);
    EXPECT_EQ(LoadBlendImage(garbage.c_str()), -1);
    EXPECT_EQ(LoadBlendImage(nullptr), -1);
    EXPECT_EQ(GetHandleCount(HTYPE_GRAPHIC), before);
  }
  SetLogOutputEnabled(0);
  SetLogFolder("");
  std::string text = ReadLogText(files.dir());
  std::string fullPath = missing;
  for (char& c : fullPath)
    if (c == '/') c = '\\';
  EXPECT_NE(text.find("画像ファイル " + fullPath + " がありません"), std::string::npos) << text;
  EXPECT_EQ(LoadBlendImage(missing.c_str()), -1);   // before start
}

// Text is drawn as if no blend image were set, and the setting survives it.
TEST(BlendImage, TextIgnoresTheBlendImage) {
  BlendFiles files;
  auto text = []() {
    PrintText(10, 10, "Quadrix 1234", MakeColor(255, 255, 255), 0);
    SetBlendMode(BLEND_ALPHA, 200);
    PrintText(10, 40, "blended", MakeColor(255, 200, 0), MakeColor(0, 0, 255));
    SetBlendMode(BLEND_NONE, 0);
  };
  RgbImage plain = SoftwareFrame(text);
  GraphicsOn on(32);
  int ramp = LoadBlendImage(files["ramp.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  ASSERT_EQ(SetBlendImage(ramp, 255, 0), 0);
  text();
  RgbImage withBlend = ScreenImage();
  ASSERT_EQ(withBlend.width, plain.width);
  EXPECT_EQ(CountDifferent(plain, withBlend, 0, 0, 640, 480, 0), 0);
  ASSERT_EQ(DrawImage(300, 300, white, 0), 0);
  EXPECT_EQ(Red(310, 303), 0);   // still hiding the image after the text
}

// One scene on both renderers: every blend mode both draw, a soft and a
// hard ramp, a derived blend handle, a cut draw and a keyed image.
void BlendScene(const BlendFiles& files) {
  int pattern = LoadBlendImage(files["pattern.png"].c_str());
  int picture = LoadImageFile(files["picture.png"].c_str(), 0);
  int ramp = LoadBlendImage(files["ramp.png"].c_str());
  int white = LoadImageFile(files["white.png"].c_str(), 0);
  int part = DeriveImage(10, 8, 40, 30, picture);
  int lower = DeriveImage(20, 10, 44, 38, pattern);
  for (int i = 0; i < 8; ++i)
    DrawRect(0, i * 60, 640, i * 60 + 30, MakeColor(40 + i * 20, 90, 160 - i * 15), 1);
  const int modes[][2] = {{BLEND_NONE, 0}, {BLEND_ALPHA, 128}, {BLEND_ADD, 200},
                          {BLEND_SUB, 255}, {BLEND_MUL, 255},  {BLEND_INVERT, 90},
                          {BLEND_MUL_ALPHA, 160}};
  const int ramps[][2] = {{100, 60}, {128, 0}, {30, 255}};
  for (int m = 0; m < 7; ++m)
    for (int r = 0; r < 3; ++r) {
      SetBlendMode(modes[m][0], modes[m][1]);
      SetBlendImage(pattern, ramps[r][0], ramps[r][1]);
      DrawImage(10 + m * 88, 10 + r * 56, picture, 0);
    }
  SetBlendMode(BLEND_NONE, 0);
  SetBlendImage(lower, 90, 40);
  DrawImage(10, 200, part, 1);
  SetDrawArea(120, 210, 150, 225);   // cut on every side
  DrawImage(100, 200, part, 0);
  SetDrawArea(0, 0, 640, 480);
  DrawImageRect(220, 200, 5, 6, 30, 20, part, 0);
  SetBlendImage(ramp, 128, 255);
  DrawImage(10, 300, white, 0);
  SetBlendMode(BLEND_ALPHA, 255);
  SetBlendImage(ramp, 200, 20);
  DrawImage(300, 300, white, 0);
  SetBlendMode(BLEND_NONE, 0);
  SetBlendImage(-1, 0, 0);
}

TEST(BlendImage, DeviceDrawsWhatTheSoftwareRendererDraws) {
  BlendFiles files;
  const RgbImage soft = SoftwareFrame([&files]() { BlendScene(files); });
  GpuOn on(32);
  REQUIRE_GPU(on);
  BlendScene(files);
  RgbImage gpu = ReadBack();
  ASSERT_EQ(gpu.width, 640);
  // Within 2 per channel, but for the subtracting column (x 274-337): the
  // software's subtract recipe keeps the lowest bits of red and green set
  // and drops the source's lowest bit, and with the weight rounded too that
  // is one step more.
  EXPECT_EQ(CountDifferent(soft, gpu, 0, 0, 274, 480, 2), 0);
  EXPECT_EQ(CountDifferent(soft, gpu, 338, 0, 640, 480, 2), 0);
  EXPECT_EQ(CountDifferent(soft, gpu, 274, 0, 338, 480, 3), 0);
  ExpectGolden(gpu, "blend_image32");
}

// The device keeps a blend image in one texture and refills it after loss.
TEST(BlendImage, DeviceRefusesTooLargeAndRestoresAfterLoss) {
  BlendFiles files;
  GpuTestSetMaxTextureSize(128);
  GpuOn on(32);
  REQUIRE_GPU(on);
  SetLogFolder(files.dir().c_str());
  SetLogOutputEnabled(1);
  EXPECT_EQ(LoadBlendImage(files["ramp.png"].c_str()), -1);   // 256 wide: two textures
  SetLogOutputEnabled(0);
  SetLogFolder("");
  std::string log = ReadLogText(files.dir());
  EXPECT_NE(log.find("ブレンド画像がテクスチャ一枚に収まりません：256 x 8"), std::string::npos) << log;
  EXPECT_NE(log.find("ブレンド画像用メモリイメージの作成に失敗しました"), std::string::npos) << log;
  int pattern = LoadBlendImage(files["pattern.png"].c_str());
  int picture = LoadImageFile(files["picture.png"].c_str(), 0);
  ASSERT_GE(pattern, 0);
  auto draw = [&]() {
    ClearScreen(nullptr);
    SetBlendImage(pattern, 100, 80);
    DrawImage(5, 5, picture, 0);
    SetBlendImage(-1, 0, 0);
    return ReadBack();
  };
  RgbImage before = draw();
  ASSERT_EQ(before.width, 640);
  EXPECT_EQ(At(before, 5, 5), 0u);         // byte 0: hidden
  EXPECT_NE(At(before, 5 + 63, 5 + 47), 0u);   // byte 137: shown
  ASSERT_TRUE(LoseAndRecoverDevice());
  RgbImage after = draw();
  ASSERT_EQ(after.width, before.width);
  EXPECT_EQ(CountDifferent(before, after, 0, 0, 640, 480, 0), 0);
}

}  // namespace
